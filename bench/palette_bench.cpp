// One frame of palette work on the virtual clock: pal_rot as the frame loop calls it, one fade
// iteration, the upload alone, and the same frame computed with the step-by-step gradient and merge
// for comparison. Each benchmark also reports the heap allocations made per iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "../tests/palette_reference.h"
#include "core/GLIMMORA.h"
#include "core/PALETTE.h"
#include "core/VIDEO.h"
#include "platform/machine.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace glimmora {
namespace {

// A virtual PC with the display open and the palette engine primed as at start-up.
struct Rig {
  platform::VirtualClock clock;
  platform::Machine machine{clock};
  platform::Installed installed{machine};
  Rig() {
    reset_palette();
    machine.rng().seed(12345);
    Vopen(0);
    pal_rot(0);
    pal_rot(0);
  }
};

void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs_per_iter"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}

void BM_PalRotStep(benchmark::State& state) {
  Rig rig;
  u8 step = 1;
  const long before = g_allocations.load();
  for (auto _ : state) {
    pal_rot(step);
    step = lo8(step + 1);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_PalRotStep);

// The same frame with the gradient and merge written step by step (one division per channel and
// entry, one remainder per layer and entry), the drift and upload unchanged.
void BM_PalRotStepLiteral(benchmark::State& state) {
  Rig rig;
  u8 step = 1;
  const long before = g_allocations.load();
  for (auto _ : state) {
    PAL layer[4][256];
    PAL merged[256];
    PAL* lay[4] = {layer[0], layer[1], layer[2], layer[3]};
    for (int k = 0; k < 4; ++k)
      reference::genpal(layer[k], reference::blend(col_from[k], col_to[k], step, max_cnt), w);
    reference::merge(merged, lay, strobe_ofs);
    for (int k = 0; k < 4; ++k) strobe(&strobe_ofs[k], &strobe_cnt[k], &strobe_dir[k], &strobe_del[k]);
    Vsetpal(merged);
    step = lo8(step + 1);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_PalRotStepLiteral);

// The palette work without the upload: four layers and the merge.
void BM_PalRotCompute(benchmark::State& state) {
  Rig rig;
  u8 step = 1;
  for (auto _ : state) {
    PAL layer[4][256];
    PAL merged[256];
    for (int k = 0; k < 4; ++k) newpal(layer[k], col_from[k], col_to[k], step);
    merge4pal(merged, layer[0], layer[1], layer[2], layer[3]);
    benchmark::DoNotOptimize(merged);
    step = lo8(step + 1);
  }
}
BENCHMARK(BM_PalRotCompute);

// The upload alone: the retrace wait on the virtual clock and 768 DAC writes.
void BM_Upload(benchmark::State& state) {
  Rig rig;
  PAL pal[256] = {};
  for (auto _ : state) {
    Vsetpal(pal);
    benchmark::DoNotOptimize(pal);
  }
}
BENCHMARK(BM_Upload);

// A whole scene change's fades (64 + 65 uploads with their waits); fade_iteration is the time of one
// of them (one merge, darkening and upload).
void BM_FadeIteration(benchmark::State& state) {
  Rig rig;
  const long before = g_allocations.load();
  for (auto _ : state) {
    fade_out(7, 1);
    fade_in(7, 1);
  }
  report_allocations(state, before);
  state.counters["fade_iteration"] =
      benchmark::Counter(129, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FadeIteration)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace glimmora

BENCHMARK_MAIN();
