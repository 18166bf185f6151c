// The window's work per frame: the palette lookup and scaling of the picture into the window, as
// the scaler does it (one lookup per source pixel, spans filled, mixing only where two different
// source pixels meet, rows copied where they repeat) against the plain way (every output pixel
// looked up and mixed from its four sources). Compare the two in one run: the ratio is what counts,
// not the absolute times.
#include <benchmark/benchmark.h>

#include <vector>

#include "picture/scaler.h"
#include "platform/frame.h"

namespace {

using glimmora::picture::ScaleMode;
namespace picture = glimmora::picture;
using glimmora::picture::mix;
using glimmora::platform::kScreenHeight;
using glimmora::platform::kScreenWidth;

std::vector<std::uint8_t> rings() {
  // Rings, as many scenes look: runs of equal indexes with steps between them.
  std::vector<std::uint8_t> p(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int dx = (x - 160) * 6 / 5;
      const int dy = y - 100;
      p[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<std::uint8_t>(1 + (dx * dx + dy * dy) / 37 % 254);
    }
  }
  return p;
}

picture::Lut palette(int frame) {
  std::array<glimmora::platform::Rgb6, 256> dac{};
  for (int i = 0; i < 256; ++i) {
    dac[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i + frame) & 63),
                                        static_cast<std::uint8_t>((i * 3) & 63),
                                        static_cast<std::uint8_t>((frame * 7 + i) & 63)};
  }
  picture::Lut lut{};
  picture::build_lut(dac, picture::PixelLayout{}, lut);
  return lut;
}

ScaleMode mode_of(std::int64_t m) {
  return m == 0 ? ScaleMode::Sharp : m == 1 ? ScaleMode::Smooth : ScaleMode::Nearest;
}

// One frame as the window draws it: new palette, same pixels.
void BM_WindowFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const std::vector<std::uint8_t> pixels = rings();
  picture::Scaler scaler;
  scaler.set_geometry(w, h, mode_of(state.range(2)));
  scaler.set_pixels(pixels.data());
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  int frame = 0;
  for (auto _ : state) {
    const picture::Lut lut = palette(frame++);
    scaler.render(lut, out.data(), static_cast<std::size_t>(w));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// The same frame done the plain way: each output pixel from its four source pixels.
void BM_WindowFramePlain(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  const ScaleMode mode = mode_of(state.range(2));
  const std::vector<std::uint8_t> pixels = rings();
  const std::vector<picture::Tap> columns = picture::axis_taps(kScreenWidth, w, mode);
  const std::vector<picture::Tap> rows = picture::axis_taps(kScreenHeight, h, mode);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  int frame = 0;
  for (auto _ : state) {
    const picture::Lut lut = palette(frame++);
    std::uint32_t* o = out.data();
    for (const picture::Tap& r : rows) {
      const std::uint8_t* r0 = pixels.data() + static_cast<std::size_t>(r.s0) * kScreenWidth;
      const std::uint8_t* r1 = pixels.data() + static_cast<std::size_t>(r.s1) * kScreenWidth;
      for (const picture::Tap& c : columns) {
        const std::uint32_t top = picture::mix(lut[r0[c.s0]], lut[r0[c.s1]], c.w);
        const std::uint32_t bottom = picture::mix(lut[r1[c.s0]], lut[r1[c.s1]], c.w);
        *o++ = mix(top, bottom, r.w);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// What a new window size costs (everything that depends on the size alone).
void BM_WindowResize(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  picture::Scaler scaler;
  for (auto _ : state) {
    scaler.set_geometry(w, h, ScaleMode::Sharp);
    benchmark::ClobberMemory();
  }
}

// Sizes: the 1280x960 window, 1440x1080 on a full-HD screen, 1920x1440 on a 2560x1440 screen.
// Modes: 0 sharp, 1 smooth, 2 nearest.
void sizes(benchmark::internal::Benchmark* b) {
  b->Args({1280, 960, 0})
      ->Args({1440, 1080, 0})
      ->Args({1920, 1440, 0})
      ->Args({1440, 1080, 1})
      ->Args({1440, 1080, 2});
}

BENCHMARK(BM_WindowFrame)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowFramePlain)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowResize)->Args({1280, 960})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
