// Writing to a terminal that may have stopped reading (a frozen network link, a terminal window
// that is not being drawn) without waiting for it for ever.
//
// A terminal's descriptor is shared with the shell and every other program of the session, so its
// blocking mode is not ours to change: open_nonblocking() opens the same terminal once more, for
// this process alone, and write_within() writes through such a descriptor, waiting while the
// terminal takes the bytes but giving up when it stalls.
#pragma once

#include <cstddef>

namespace glimmora::system {

// How long a write may wait for the terminal.
struct WriteBounds {
  int stall_ms = 1000;  // without the terminal taking a single byte
  int total_ms = 5000;  // in all
};

// Opens the terminal that `fd` refers to again, write-only and non-blocking, close-on-exec, not as
// the controlling terminal. -1 when `fd` is not a terminal or it cannot be opened again.
int open_nonblocking(int fd) noexcept;

// Writes `size` bytes to `fd` (which should not block), waiting for room within `bounds`. Returns
// the count of bytes written: less than `size` when the terminal stalled, is gone or failed.
// Async-signal-safe.
std::size_t write_within(int fd, const char* data, std::size_t size, WriteBounds bounds) noexcept;

}  // namespace glimmora::system
