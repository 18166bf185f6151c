#include "system/bounded_write.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

// Windows: no terminal host runs here, and a console cannot be opened again without blocking. There is
// no second descriptor to give, and writes are plain blocking writes: the bounds are not kept (a
// console whose text is being selected holds writes up until the selection ends).

namespace glimmora::system {

int open_nonblocking(int) noexcept {
  return -1;
}

std::size_t write_within(int fd, const char* data, std::size_t size, WriteBounds) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return 0;
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(handle, data + done, chunk, &written, nullptr) || written == 0) break;
    done += written;
  }
  return done;
}

}  // namespace glimmora::system
