// The whole program on the virtual clock: frames per second of simulated display with the default
// switches, measured over one full scheduler period (frames 201 to 1200: a choice, 200 frames that
// each draw a row of the next scene, the fade-out, page switch and fade-in, and the showing frames),
// with the allocations made on the way.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/hosts_table.h"
#include "app/options.h"
#include "platform/machine.h"
#include "run/session.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

[[gnu::noinline]] void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace glimmora {
namespace {

constexpr std::int32_t kFirst = 201;  // the frame after the first choice
constexpr std::int32_t kPeriod = 1000;

// Times the frames kFirst .. kFirst + kPeriod - 1 and counts what they allocate.
class Stopwatch final : public platform::Host {
 public:
  void probe(dos::Probe event, std::int32_t a, std::int32_t /*b*/) override {
    platform::Machine& m = platform::current();
    if (event != dos::Probe::FrameBegin) return;
    if (a == kFirst) {
      start = std::chrono::steady_clock::now();
      ticks_start = m.clock().now();
      allocations_start = g_allocations.load();
    } else if (a == kFirst + kPeriod) {
      stop = std::chrono::steady_clock::now();
      ticks_stop = m.clock().now();
      allocations_stop = g_allocations.load();
    }
  }
  std::chrono::steady_clock::time_point start, stop;
  platform::Ticks ticks_start = 0, ticks_stop = 0;
  std::uint64_t allocations_start = 0, allocations_stop = 0;
};

void BM_FramesDefaultSwitches(benchmark::State& state) {
  const bool trace = state.range(0) != 0;
  const std::string frames = std::to_string(kFirst + kPeriod);
  std::vector<const char*> argv = {"glimmora", "--frames", frames.c_str(), "--seed", "1"};
  if (trace) argv.insert(argv.end(), {"--trace", "/dev/null"});
  const app::Options options = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
  std::FILE* console = std::fopen("/dev/null", "w");

  double seconds = 0, display_seconds = 0;
  std::uint64_t allocations = 0, frames_timed = 0;
  for (auto _ : state) {
    platform::VirtualClock clock;
    run::Session session(app::run_config(options), clock);
    session.machine().console().out = console;
    session.machine().console().ansi_colours = false;
    Stopwatch watch;
    session.add_host(watch);
    session.run();
    const double elapsed = std::chrono::duration<double>(watch.stop - watch.start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    display_seconds += static_cast<double>(watch.ticks_stop - watch.ticks_start) / platform::kDotClockHz;
    allocations += watch.allocations_stop - watch.allocations_start;
    frames_timed += kPeriod;
  }
  std::fclose(console);
  state.counters["frames_per_s"] = static_cast<double>(frames_timed) / seconds;
  state.counters["display_s_per_s"] = display_seconds / seconds;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames_timed);
}
BENCHMARK(BM_FramesDefaultSwitches)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("trace")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glimmora

BENCHMARK_MAIN();
