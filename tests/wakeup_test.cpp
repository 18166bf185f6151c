// The wake-up call between threads: calls are kept until the sleeper looks and count once, another
// file ends the sleep too, and a wait runs out only when nothing came.
#include "system/wakeup.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <thread>

namespace glimmora::system {
namespace {

TEST(Wakeup, CallsMadeBeforeTheWaitAreKeptAndCountOnce) {
  Wakeup w;
  ASSERT_TRUE(w.open());
  EXPECT_FALSE(w.wait(-1, 0)) << "nothing called yet";
  w.call();
  w.call();
  w.call();
  EXPECT_TRUE(w.wait(-1, 0));
  EXPECT_FALSE(w.wait(-1, 0)) << "the three calls were taken by one wait";
  w.call();
  w.clear();
  EXPECT_FALSE(w.wait(-1, 0)) << "cleared";
}

#ifndef _WIN32  // Windows has no descriptors to wait on beside the wake-up
TEST(Wakeup, AnotherFileWithSomethingToReadEndsTheWait) {
  Wakeup w;
  ASSERT_TRUE(w.open());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(w.wait(fds[0], 0));
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(w.wait(fds[0], 10000));
  close(fds[0]);
  close(fds[1]);
}
#endif

TEST(Wakeup, WakesASleeperOnAnotherThread) {
  Wakeup w;
  ASSERT_TRUE(w.open());
  std::atomic<bool> woken{false};
  std::thread sleeper([&] { woken = w.wait(-1, 10000); });
  w.call();
  sleeper.join();
  EXPECT_TRUE(woken.load());
}

TEST(Wakeup, WithoutOneNothingWaits) {
  Wakeup w;
  EXPECT_FALSE(w.is_open());
  w.call();
  EXPECT_FALSE(w.wait(-1, 10000));  // returns at once
  ASSERT_TRUE(w.open());
  w.close();
  EXPECT_FALSE(w.is_open());
  w.call();
  EXPECT_FALSE(w.wait(-1, 10000));
}

}  // namespace
}  // namespace glimmora::system
