// The pause: the real clock stands still while paused, so a paused run is the same run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/options.h"
#include "platform/clock.h"
#include "program_run.h"
#include "run/session.h"

namespace glimmora {
namespace {

using namespace std::chrono_literals;
using platform::RealClock;
using platform::Ticks;

// Waits (with a bound) until `done` holds.
template <typename Done>
bool eventually(Done done, std::chrono::seconds bound = 30s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Pause, TimeStandsStillAndGoesOnFromWhereItStood) {
  RealClock clock;
  system::StopRequest stop;
  ASSERT_TRUE(eventually([&] { return clock.now() > 0; }));
  clock.set_paused(true);
  EXPECT_TRUE(clock.paused());
  const Ticks held = clock.now();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(clock.now(), held);

  // A wait while paused does not end until the clock goes on.
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    clock.wait_until(held + platform::kTicksPerMillisecond, stop);
    waited = true;
  });
  std::this_thread::sleep_for(120ms);
  EXPECT_FALSE(waited.load());
  clock.toggle_paused();
  EXPECT_FALSE(clock.paused());
  ASSERT_TRUE(eventually([&] { return waited.load(); }));
  waiter.join();
  // From where it stood: the 180 ms of the pause are not counted.
  EXPECT_LT(clock.now() - held, 150 * platform::kTicksPerMillisecond);
}

TEST(Pause, AStopEndsAWaitWhilePaused) {
  RealClock clock;
  system::StopRequest stop;
  clock.set_paused(true);
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request();
  });
  clock.wait_until(clock.now() + platform::kDotClockHz, stop);  // returns: nothing to check but that
  stopper.join();
  EXPECT_TRUE(clock.paused());
}

TEST(Pause, WhilePausedIsCalledOnTheWaitingThread) {
  RealClock clock;
  system::StopRequest stop;
  int calls = 0;
  // The hook reads input on the program's thread; here its third call resumes, as Space would.
  clock.while_paused = [&] {
    if (++calls == 3) clock.set_paused(false);
  };
  clock.set_paused(true);
  clock.wait_until(clock.now() + platform::kTicksPerMillisecond, stop);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(clock.paused());
}

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Pause, APausedRunHasTheTraceOfTheSameRunUnpaused) {
  const auto config = [](const std::string& trace) {
    const char* argv[] = {"glimmora", "--headless", "--seed", "77", "--frames", "60", "C5", "--quiet"};
    run::RunConfig run = app::run_config(app::parse_command_line(8, argv));
    run.trace = trace;
    return run;
  };
  testkit::TempFile paused_trace;
  testkit::TempFile plain_trace;
  {
    RealClock clock;
    run::Session session(config(paused_trace.path()), clock);
    std::thread pauser([&] {
      // Paused twice, in the middle of the run, for a while each time.
      for (const int at_ms : {250, 500}) {
        if (!eventually([&] { return clock.now() >= at_ms * platform::kTicksPerMillisecond; })) return;
        clock.set_paused(true);
        std::this_thread::sleep_for(200ms);
        clock.set_paused(false);
      }
    });
    session.run();
    pauser.join();
  }
  {
    platform::VirtualClock clock;
    run::Session session(config(plain_trace.path()), clock);
    session.run();
  }
  const std::string paused = contents(paused_trace.path());
  ASSERT_FALSE(paused.empty());
  EXPECT_EQ(paused, contents(plain_trace.path()));
}

}  // namespace
}  // namespace glimmora
