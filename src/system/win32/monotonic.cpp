#include "system/monotonic.h"

#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

// The flag of the high-resolution timer (Windows 10 1803 and later), which not every SDK's headers name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace glimmora::system {

namespace {

std::int64_t counter_frequency() noexcept {
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

// A waitable timer of this thread's own; the high-resolution kind where Windows has it (10 1803 and
// later), which keeps to the time asked within well under a millisecond, else the plain kind.
HANDLE thread_timer() noexcept {
  struct Timer {
    HANDLE handle = nullptr;
    Timer() {
      handle =
          ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
      if (!handle) {
        // A plain timer ends on a tick of the system's timer, every 15.6 ms unless a program asks for
        // finer ones: this one asks for 1 ms ticks while it runs (the system goes back by itself when
        // the process ends), so that a refresh is never more than about a millisecond late.
        static const bool finer = ::timeBeginPeriod(1) == TIMERR_NOERROR;
        static_cast<void>(finer);
        handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
      }
    }
    ~Timer() {
      if (handle) ::CloseHandle(handle);
    }
  };
  thread_local Timer timer;
  return timer.handle;
}

}  // namespace

std::int64_t monotonic_ns() noexcept {
  static const std::int64_t frequency = counter_frequency();
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  // Seconds and the rest apart, so that the product does not overflow.
  const std::int64_t seconds = now.QuadPart / frequency;
  const std::int64_t rest = now.QuadPart % frequency;
  return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency;
}

void sleep_until_monotonic_ns(std::int64_t until_ns) noexcept {
  const std::int64_t left = until_ns - monotonic_ns();
  if (left <= 0) return;
  const HANDLE timer = thread_timer();
  LARGE_INTEGER due{};
  due.QuadPart = -((left + 99) / 100);  // relative, in units of 100 ns
  if (timer && ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    ::WaitForSingleObject(timer, INFINITE);
  } else {
    ::Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
  }
}

}  // namespace glimmora::system
