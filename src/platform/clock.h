// Time on the virtual PC, counted in ticks of the VGA's dot clock, and the two clocks a run can use.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "system/stop.h"

namespace glimmora::platform {

// Time is counted in ticks of the VGA's 25.175 MHz dot clock. The 320x200 256-colour mode scans
// 449 lines of 800 dots per refresh: 70.086 Hz.
using Ticks = std::int64_t;
inline constexpr Ticks kDotClockHz = 25'175'000;
inline constexpr Ticks kTicksPerMillisecond = kDotClockHz / 1000;
inline constexpr Ticks kRefreshTicks = 800 * 449;
// The vertical sync pulse, during which input status 1 reports a retrace, lasts two lines.
inline constexpr Ticks kRetraceTicks = 2 * 800;

// Refresh n (n >= 0) begins with its vertical retrace at n * kRefreshTicks.
constexpr bool in_retrace(Ticks t) {
  return t % kRefreshTicks < kRetraceTicks;
}
// One tick is 1e9 / 25.175e6 = 40000 / 1007 ns. Rounded up, so that a clock reading taken at the
// returned time (truncated back to ticks) is never earlier than t.
constexpr std::int64_t to_nanoseconds(Ticks t) {
  return t / 1007 * 40000 + (t % 1007 * 40000 + 1006) / 1007;
}
// Whole ticks elapsed in ns nanoseconds (truncated).
constexpr Ticks from_nanoseconds(std::int64_t ns) {
  return ns / 40000 * 1007 + ns % 40000 * 1007 / 40000;
}

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Ticks now() = 0;
  // Returns once now() >= t, or earlier once `stop` is requested when time passes by itself (a run
  // that was asked to end does not sit out its remaining pauses). Never spins.
  virtual void wait_until(Ticks t, const system::StopRequest& stop) = 0;
  // True when time passes by itself (the process is paced by the wall clock).
  virtual bool is_real() const = 0;
};

// Time moves only when the program waits, so a run goes as fast as the CPU allows while its
// sequence of frames, uploads and waits is exactly the one of a real run (difference D22).
class VirtualClock final : public Clock {
 public:
  Ticks now() override { return now_; }
  void wait_until(Ticks t, const system::StopRequest& /*stop*/) override {
    if (t > now_) now_ = t;
  }
  bool is_real() const override { return false; }

 private:
  Ticks now_ = 0;
};

// The wall clock (monotonic), counted from the clock's construction; waiting sleeps.
//
// It can be paused: time then stands still for the program, which waits in wait_until until the
// clock is resumed and goes on as if no time had passed, so nothing of the run changes but when it
// happens. Pausing and resuming may come from any thread.
class RealClock final : public Clock {
 public:
  RealClock();
  Ticks now() override;
  void wait_until(Ticks t, const system::StopRequest& stop) override;
  bool is_real() const override { return true; }

  void set_paused(bool paused);
  void toggle_paused();
  bool paused() const;
  // Called on the waiting thread about every 50 ms while the clock is paused, for a host that reads
  // its input on the program's thread (and so must read it while the program waits). Set it before
  // the run starts.
  std::function<void()> while_paused;

 private:
  std::int64_t now_ns() const;  // under mutex_

  mutable std::mutex mutex_;
  std::int64_t origin_ns_;
  std::int64_t paused_at_ns_ = -1;  // when the pause began, -1 while running
};

}  // namespace glimmora::platform
