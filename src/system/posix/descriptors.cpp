#include "system/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace glimmora::system {

bool open_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so this one is the lowest free descriptor and open() takes it.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDWR : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      ::close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

bool shows_colours(std::FILE* out) noexcept {
  return ::isatty(::fileno(out)) == 1;
}

}  // namespace glimmora::system
