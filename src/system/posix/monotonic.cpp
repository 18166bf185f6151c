#include "system/monotonic.h"

#include <time.h>

namespace glimmora::system {

std::int64_t monotonic_ns() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleep_until_monotonic_ns(std::int64_t until_ns) noexcept {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(until_ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(until_ns % 1'000'000'000);
  // An interrupted sleep is not resumed: the caller looks at what the handler may have changed.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace glimmora::system
