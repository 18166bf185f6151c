/*
 * Writes to a descriptor until the data is out or a time limit passes, and reopens a terminal by
 * path to get a non-blocking descriptor for it. O_NONBLOCK belongs to the open file description,
 * so setting it on the original would affect everyone sharing that. The limits hold only on a
 * non-blocking descriptor, since a blocking write() would not return to have them checked.
 */
#include "system/bounded_write.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace glimmora::system {

namespace {

std::int64_t now_ms() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

bool same_terminal(int a, int b) noexcept {
  struct stat sa {};
  struct stat sb {};
  // st_rdev identifies the device itself, so different /dev nodes for one terminal still match.
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

int open_checked(const char* path, int fd) noexcept {
  const int twin = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (twin < 0) return -1;
  if (same_terminal(fd, twin)) return twin;
  ::close(twin);
  return -1;
}

}  // namespace

int open_nonblocking(int fd) noexcept {
  if (::isatty(fd) != 1) return -1;
  char name[256];
  if (::ttyname_r(fd, name, sizeof name) == 0) {
    if (const int twin = open_checked(name, fd); twin >= 0) return twin;
  }
  // Without a name in /dev (a terminal from another mount namespace, say): through /proc.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return open_checked(path, fd);
}

std::size_t write_within(int fd, const char* data, std::size_t size, WriteBounds bounds) noexcept {
  // errno is restored on return, so a count below size is the only sign of failure.
  const int saved_errno = errno;
  const std::int64_t start = now_ms();
  std::int64_t last_progress = start;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      last_progress = now_ms();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // gone, or failed
    const std::int64_t now = now_ms();
    // The nearer limit wins: with start 0, last progress 900, stall_ms 500 and total_ms 1000, at
    // 950 this waits min(1400, 1000) - 950 = 50 ms.
    const std::int64_t wait = std::min(last_progress + bounds.stall_ms, start + bounds.total_ms) - now;
    if (wait <= 0) break;  // stalled
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(wait)) > 0 && !(p.revents & POLLOUT))
      break;  // hung up, or not writable
  }
  errno = saved_errno;
  return done;
}

}  // namespace glimmora::system
