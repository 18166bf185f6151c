#include "platform/clock.h"

#include <time.h>

#include <algorithm>

namespace glimmora::platform {

namespace {
std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

RealClock::RealClock() : origin_ns_(monotonic_ns()) {}

Ticks RealClock::now() {
  return from_nanoseconds(monotonic_ns() - origin_ns_);
}

void RealClock::wait_until(Ticks t, const StopRequest& stop) {
  const std::int64_t target = origin_ns_ + to_nanoseconds(t);
  // Sleeps in slices, so that a stop request is seen within one slice even when it comes from
  // another thread rather than a signal (which interrupts the sleep at once).
  constexpr std::int64_t kSlice = 50'000'000;
  while (!stop.requested()) {
    const std::int64_t now = monotonic_ns();
    if (now >= target) return;
    const std::int64_t until = std::min(target, now + kSlice);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(until / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(until % 1'000'000'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
  }
}

}  // namespace glimmora::platform
