// Scene drawing: the renderer against the literal per-pixel evaluation of the same scene.
//
// For every scene, two pairs of timings:
//   draw:  a whole scene drawn through Vputpixel into the virtual VGA, as the program draws it
//          (gen_scene, against a loop that puts the literal evaluation of each pixel and polls the
//          keyboard after each row the same way);
//   pixel: the 64000 palette indexes computed alone, without drawing (scenepixel against the literal
//          evaluation).
// At the end it prints each scene's ratio (renderer time / literal time, measured in this run) and the
// static memory the renderer holds for its precomputed data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../tests/scene_literal.h"
#include "core/SCREEN.h"
#include "core/SCREEN_cache.h"
#include "core/VIDEO.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

using namespace glimmora;

constexpr int kW = 320;
constexpr int kH = 200;

// A machine with the display open and the geometry set, installed for the benchmark's lifetime.
struct Screen {
  Screen() {
    Vopen(0);
    init_scene();
  }
  platform::VirtualClock clock;
  platform::Machine machine{clock};
  platform::Installed installed{machine};
};

// One pixel at a time, as a call of its own like scenepixel: nothing of one pixel's work may be
// hoisted out of the loop over the pixels.
[[gnu::noinline]] u8 literal_pixel(std::int16_t scene, i32 x, i32 y) {
  return literal::pixel(scene, x, y);
}

void draw_literal(std::int16_t scene) {
  for (i32 y = 0; y < MY; ++y) {
    for (i32 x = 0; x < MX; ++x) Vputpixel(lo16(x), lo16(y), literal_pixel(scene, x, y));
    if (dos::kbhit()) dos::getch();
  }
}

void BM_DrawRenderer(benchmark::State& state) {
  Screen screen;
  const auto scene = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    gen_scene(scene);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_DrawLiteral(benchmark::State& state) {
  Screen screen;
  const auto scene = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    draw_literal(scene);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_PixelRenderer(benchmark::State& state) {
  Screen screen;
  const auto scene = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    unsigned sum = 0;
    SCENE = scene;
    for (j = 0; j < kH; ++j) {
      for (k = 0; k < kW; ++k) sum += scenepixel();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_PixelLiteral(benchmark::State& state) {
  Screen screen;
  const auto scene = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) {
    unsigned sum = 0;
    for (i32 y = 0; y < kH; ++y) {
      for (i32 x = 0; x < kW; ++x) sum += literal_pixel(scene, x, y);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// The drawing loop with every pixel's index known in advance: what Vputpixel and the keyboard poll
// cost by themselves, the least any whole-scene draw can take.
void BM_DrawNothingButPixels(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    for (i32 y = 0; y < MY; ++y) {
      for (i32 x = 0; x < MX; ++x) Vputpixel(lo16(x), lo16(y), 1);
      if (dos::kbhit()) dos::getch();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// The one-time precomputation in init_scene.
void BM_InitScene(benchmark::State& state) {
  for (auto _ : state) {
    init_scene();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_DrawNothingButPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawRenderer)->DenseRange(0, 27)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLiteral)->DenseRange(0, 27)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelRenderer)->DenseRange(0, 27)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelLiteral)->DenseRange(0, 27)->Unit(benchmark::kMicrosecond);

// Keeps each run's CPU time per iteration, by name, besides the usual console report.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

double lookup(const std::map<std::string, double>& times, const char* benchmark, int scene = -1) {
  char name[64];
  if (scene < 0) {
    std::snprintf(name, sizeof name, "%s", benchmark);
  } else {
    std::snprintf(name, sizeof name, "%s/%d", benchmark, scene);
  }
  const auto it = times.find(name);
  return it == times.end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double pixels_only = lookup(reporter.times, "BM_DrawNothingButPixels");
  std::printf("\nRenderer time / literal time, same run (target: at most 0.100)\n");
  std::printf("  draw:  whole scene through Vputpixel (gen_scene against the literal drawing loop)\n");
  std::printf("  pixel: the 64000 indexes alone (scenepixel against the literal evaluation)\n");
  std::printf("  floor: the drawing loop with no computation at all, against the literal drawing loop\n");
  std::printf("%5s  %8s  %8s  %8s\n", "scene", "draw", "pixel", "floor");
  double worst_draw = 0;
  double worst_pixel = 0;
  for (int s = 0; s < 28; ++s) {
    const double draw_renderer = lookup(reporter.times, "BM_DrawRenderer", s);
    const double draw_literal = lookup(reporter.times, "BM_DrawLiteral", s);
    const double pixel_renderer = lookup(reporter.times, "BM_PixelRenderer", s);
    const double pixel_literal = lookup(reporter.times, "BM_PixelLiteral", s);
    if (draw_literal <= 0 && pixel_literal <= 0) continue;
    const double draw = draw_literal > 0 ? draw_renderer / draw_literal : 0;
    const double pixel = pixel_literal > 0 ? pixel_renderer / pixel_literal : 0;
    if (draw > worst_draw) worst_draw = draw;
    if (pixel > worst_pixel) worst_pixel = pixel;
    const double floor = draw_literal > 0 ? pixels_only / draw_literal : 0;
    std::printf("%5d  %8.3f  %8.3f  %8.3f\n", s, draw, pixel, floor);
  }
  std::printf("worst  %8.3f  %8.3f\n", worst_draw, worst_pixel);
  std::printf("\nPrecomputed per-pixel data: %zu bytes in static storage (limit %d)\n", scene_cache_bytes(),
              512 * 1024);
  std::printf("Drawing loop alone: %.1f ns per pixel; init_scene: %.0f us\n", pixels_only * 1e3 / (kW * kH),
              lookup(reporter.times, "BM_InitScene"));
  benchmark::Shutdown();
  return 0;
}
