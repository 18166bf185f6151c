// Writing to a terminal that may have stopped reading: a descriptor of the program's own that never
// blocks, and writes that wait while the terminal takes the bytes but give up when it stalls.
#include "system/bounded_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pty.h"

namespace glimmora::system {
namespace {

using testing::Pty;
using Clock = std::chrono::steady_clock;

TEST(BoundedWrite, TheTerminalIsOpenedAgainWithoutTouchingTheSharedDescriptor) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const int flags = ::fcntl(pty.slave, F_GETFL);
  const int twin = open_nonblocking(pty.slave);
  ASSERT_GE(twin, 0);
  EXPECT_TRUE(::fcntl(twin, F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(::fcntl(pty.slave, F_GETFL), flags);
  ASSERT_EQ(write_within(twin, "hello", 5, {}), 5u);
  EXPECT_EQ(pty.drain(), "hello");
  ::close(twin);

  // Only terminals: a pipe or a file is not opened again.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(open_nonblocking(fds[1]), -1);
  ::close(fds[0]);
  ::close(fds[1]);
}

// The terminal's side: nobody reads, someone reads slowly, it is gone.
TEST(BoundedWrite, WaitsWhileTheTerminalTakesTheBytesAndGivesUpWhenItStalls) {
  enum class Reader { None, Slow, Gone };
  struct Case {
    const char* name;
    Reader reader;
    bool all_written;
  };
  const Case cases[] = {
      {"nobody reads", Reader::None, false},
      {"read slowly, for longer than the wait without progress", Reader::Slow, true},
      {"the terminal is gone", Reader::Gone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const int twin = open_nonblocking(pty.slave);
    ASSERT_GE(twin, 0);
    Pty::fill(twin);
    std::atomic<bool> done{false};
    std::thread reader;
    if (c.reader == Reader::Slow) {
      // 1 KiB every 100 ms: the whole text takes well over the stall limit, but never stalls.
      reader = std::thread([&] {
        char buffer[1024];
        while (!done.load()) {
          if (::read(pty.master, buffer, sizeof buffer) <= 0) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
    } else if (c.reader == Reader::Gone) {
      ::close(pty.master);
      pty.master = -1;
    }
    const std::string text(20000, 't');
    const Clock::time_point start = Clock::now();
    const std::size_t written =
        write_within(twin, text.data(), text.size(), {.stall_ms = 500, .total_ms = 30000});
    const auto took = Clock::now() - start;
    done.store(true);
    if (reader.joinable()) {
      write_within(twin, "x", 1, {});  // wakes the reader's last read, then the reader ends
      reader.join();                   // before the descriptor it reads is closed
      ::close(pty.master);
      pty.master = -1;
    }
    EXPECT_EQ(written == text.size(), c.all_written) << written;
    if (c.reader == Reader::None) {
      EXPECT_GE(took, std::chrono::milliseconds(450)) << "gave up before the stall limit";
    }
    EXPECT_LT(took, std::chrono::seconds(20));
    ::close(twin);
  }
}

TEST(BoundedWrite, NeverWaitsLongerThanTheTotalLimit) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const int twin = open_nonblocking(pty.slave);
  ASSERT_GE(twin, 0);
  Pty::fill(twin);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(write_within(twin, "x", 1, {.stall_ms = 60000, .total_ms = 300}), 0u);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  ::close(twin);
}

}  // namespace
}  // namespace glimmora::system
