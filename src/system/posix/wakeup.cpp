/*
 * Lets one thread end another's poll() early: call() adds one to a counter, which makes wait()
 * return, and wait() then empties it. A call made before the wait is kept, and several merge into
 * one wake-up.
 */
#include "system/wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

// The wake-up is an eventfd, kept in handle_.

namespace glimmora::system {

Wakeup::~Wakeup() {
  close();
}

bool Wakeup::open() {
  if (handle_ < 0) handle_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return handle_ >= 0;
}

void Wakeup::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

void Wakeup::call() {
  if (handle_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(handle_), &one, sizeof one);
}

bool Wakeup::wait(int other, int timeout_ms) {
  if (handle_ < 0) return false;
  pollfd fds[2] = {{static_cast<int>(handle_), POLLIN, 0}, {other, POLLIN, 0}};
  const int ready = ::poll(fds, other >= 0 ? 2 : 1, timeout_ms);
  clear();
  // True also for input on the other descriptor and for a failed poll() (-1, as on EINTR); 0 is
  // the timeout.
  return ready != 0;
}

void Wakeup::clear() {
  if (handle_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(static_cast<int>(handle_), &count, sizeof count);
}

}  // namespace glimmora::system
