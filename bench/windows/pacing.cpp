// How evenly the run's real clock paces the refreshes of the 70.086 Hz display on this system: waits
// for N refreshes (2,000 by default) one after the other, as a run does at every vertical retrace,
// and prints the mean period and its jitter against the VGA's 14.2682 ms, how late each wait
// returned, and the process's CPU time meanwhile (a wait that spins would show there).
// Usage: glimmora_pacing.exe [N]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "system/monotonic.h"
#include "system/stop.h"

namespace {

using glimmora::platform::kRefreshTicks;
using glimmora::platform::Ticks;
using glimmora::platform::to_nanoseconds;

double cpu_seconds() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  const auto value = [](const FILETIME& t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return value(kernel) + value(user);
}

// Whether this system gives the high-resolution kind of waitable timer (the flag is not in every
// SDK's headers).
bool high_resolution_timer() {
  constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
  if (!timer) return false;
  CloseHandle(timer);
  return true;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int refreshes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 2000;
  glimmora::platform::RealClock clock;
  glimmora::system::StopRequest stop;
  std::vector<std::int64_t> woke;
  std::vector<double> late_ms;
  woke.reserve(static_cast<std::size_t>(refreshes));
  late_ms.reserve(static_cast<std::size_t>(refreshes));

  const Ticks first = clock.now() / kRefreshTicks + 1;
  const double cpu_before = cpu_seconds();
  for (int i = 0; i < refreshes; ++i) {
    const Ticks due = (first + i) * kRefreshTicks;
    clock.wait_until(due, stop);
    woke.push_back(glimmora::system::monotonic_ns());
    late_ms.push_back(static_cast<double>(to_nanoseconds(clock.now() - due)) / 1e6);
  }
  const double cpu = cpu_seconds() - cpu_before;

  std::vector<double> periods;
  for (std::size_t i = 1; i < woke.size(); ++i)
    periods.push_back(static_cast<double>(woke[i] - woke[i - 1]) / 1e6);
  const double expected = static_cast<double>(to_nanoseconds(kRefreshTicks)) / 1e6;
  double sum = 0;
  for (const double p : periods) sum += p;
  const double mean = sum / static_cast<double>(periods.size());
  double square = 0;
  double worst = 0;
  for (const double p : periods) {
    square += (p - mean) * (p - mean);
    worst = std::max(worst, std::fabs(p - expected));
  }
  const double jitter = std::sqrt(square / static_cast<double>(periods.size()));
  const double wall = static_cast<double>(woke.back() - woke.front()) / 1e9;

  std::printf("timer: %s\n",
              high_resolution_timer() ? "high resolution" : "plain (no high-resolution timer)");
  std::printf("refreshes: %d\n", refreshes);
  std::printf("expected period: %.5f ms\n", expected);
  std::printf("mean period: %.5f ms (%+.5f ms)\n", mean, mean - expected);
  std::printf("jitter (standard deviation of the period): %.4f ms\n", jitter);
  std::printf("period min / max: %.4f / %.4f ms (worst off by %.4f ms)\n",
              *std::min_element(periods.begin(), periods.end()),
              *std::max_element(periods.begin(), periods.end()), worst);
  std::printf("late after the due time: median %.4f ms, 99th percentile %.4f ms, max %.4f ms\n",
              percentile(late_ms, 0.5), percentile(late_ms, 0.99), percentile(late_ms, 1.0));
  std::printf("CPU time while waiting: %.3f s over %.2f s (%.2f %% of one core)\n", cpu, wall,
              wall > 0 ? 100 * cpu / wall : 0);
  return 0;
}
