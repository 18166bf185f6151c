// The operating system's monotonic clock, for the real clock of a run: reading it and sleeping on it.
#pragma once

#include <cstdint>

namespace glimmora::system {

// Nanoseconds on the monotonic clock, from an origin of the system's choosing. Never goes back.
std::int64_t monotonic_ns() noexcept;

// Sleeps until the monotonic clock reads `until_ns`. Returns earlier when a signal handler ran in
// this thread meanwhile, so that a caller that looks at a stop request set by a handler sees it at once.
void sleep_until_monotonic_ns(std::int64_t until_ns) noexcept;

}  // namespace glimmora::system
