#include "platform/clock.h"

#include <algorithm>

#include "system/monotonic.h"

namespace glimmora::platform {

using system::monotonic_ns;

RealClock::RealClock() : origin_ns_(monotonic_ns()) {}

std::int64_t RealClock::now_ns() const {
  return (paused_at_ns_ >= 0 ? paused_at_ns_ : monotonic_ns()) - origin_ns_;
}

Ticks RealClock::now() {
  const std::lock_guard lock(mutex_);
  return from_nanoseconds(now_ns());
}

void RealClock::set_paused(bool paused) {
  const std::lock_guard lock(mutex_);
  if (paused && paused_at_ns_ < 0) {
    paused_at_ns_ = monotonic_ns();
  } else if (!paused && paused_at_ns_ >= 0) {
    // The time of the pause is taken out: the clock goes on from where it stood.
    origin_ns_ += monotonic_ns() - paused_at_ns_;
    paused_at_ns_ = -1;
  }
}

void RealClock::toggle_paused() {
  const std::lock_guard lock(mutex_);
  if (paused_at_ns_ < 0) {
    paused_at_ns_ = monotonic_ns();
  } else {
    origin_ns_ += monotonic_ns() - paused_at_ns_;
    paused_at_ns_ = -1;
  }
}

bool RealClock::paused() const {
  const std::lock_guard lock(mutex_);
  return paused_at_ns_ >= 0;
}

void RealClock::wait_until(Ticks t, const system::StopRequest& stop) {
  // Sleeps in slices, so that a stop request is seen within one slice even when it comes from
  // another thread rather than a signal (which interrupts the sleep at once), and so that a pause
  // or its end is seen within one slice.
  constexpr std::int64_t kSlice = 50'000'000;
  while (!stop.requested()) {
    std::int64_t until = 0;
    bool paused = false;
    {
      const std::lock_guard lock(mutex_);
      paused = paused_at_ns_ >= 0;
      const std::int64_t now = monotonic_ns();
      if (!paused) {
        const std::int64_t target = origin_ns_ + to_nanoseconds(t);
        if (now >= target) return;
        until = std::min(target, now + kSlice);
      } else {
        until = now + kSlice;
      }
    }
    if (paused && while_paused) {
      while_paused();
      if (!this->paused()) continue;
    }
    system::sleep_until_monotonic_ns(until);
  }
}

}  // namespace glimmora::platform
