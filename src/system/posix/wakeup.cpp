#include "system/wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace glimmora::system {

Wakeup::~Wakeup() {
  close();
}

bool Wakeup::open() {
  if (fd_ < 0) fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd_ >= 0;
}

void Wakeup::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Wakeup::call() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

bool Wakeup::wait(int other, int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {other, POLLIN, 0}};
  const int ready = ::poll(fds, other >= 0 ? 2 : 1, timeout_ms);
  clear();
  return ready != 0;
}

void Wakeup::clear() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

}  // namespace glimmora::system
