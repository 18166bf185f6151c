#include "system/wakeup.h"

#include <windows.h>

// The wake-up is a manual-reset event, kept in handle_.

namespace glimmora::system {

namespace {
HANDLE event_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}
}  // namespace

Wakeup::~Wakeup() {
  close();
}

bool Wakeup::open() {
  if (handle_ < 0) {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    handle_ = event ? reinterpret_cast<std::intptr_t>(event) : -1;
  }
  return handle_ >= 0;
}

void Wakeup::close() {
  if (handle_ >= 0) ::CloseHandle(event_of(handle_));
  handle_ = -1;
}

void Wakeup::call() {
  if (handle_ >= 0) ::SetEvent(event_of(handle_));
}

bool Wakeup::wait(int /*other: no descriptors to wait on here*/, int timeout_ms) {
  if (handle_ < 0) return false;
  const DWORD result =
      ::WaitForSingleObject(event_of(handle_), timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  clear();
  return result == WAIT_OBJECT_0;
}

void Wakeup::clear() {
  if (handle_ >= 0) ::ResetEvent(event_of(handle_));
}

}  // namespace glimmora::system
