#include "system/descriptors.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <mutex>

namespace glimmora::system {

bool open_standard_descriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) != -1) continue;
    const int opened = ::_open("NUL", fd == 0 ? _O_RDWR : _O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      const bool moved = ::_dup2(opened, fd) == 0;
      ::_close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

namespace {

// The consoles whose handling of ANSI codes was switched on here, to be switched back off at exit.
std::mutex g_mutex;
HANDLE g_changed[2] = {nullptr, nullptr};
DWORD g_before[2] = {0, 0};

void restore_consoles() {
  const std::lock_guard lock(g_mutex);
  for (int i = 0; i < 2; ++i) {
    if (g_changed[i]) ::SetConsoleMode(g_changed[i], g_before[i]);
  }
}

}  // namespace

bool shows_colours(std::FILE* out) noexcept {
  // Wine's console (8.0) takes the mode but writes the codes out as text.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll && ::GetProcAddress(ntdll, "wine_get_version")) return false;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(out)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  const std::lock_guard lock(g_mutex);
  for (int i = 0; i < 2; ++i) {
    if (g_changed[i] == handle) return true;
    if (g_changed[i]) continue;
    if (!::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
      return false;  // before Windows 10
    g_changed[i] = handle;
    g_before[i] = mode;
    static const bool registered = std::atexit(restore_consoles) == 0;
    (void)registered;
    return true;
  }
  return false;
}

}  // namespace glimmora::system
