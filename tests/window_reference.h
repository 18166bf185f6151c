// The window's scaling written out pixel by pixel, straight from its definition, to check the fast
// scaler against: the source enlarged k times by repetition (k = 1 for smooth), sampled at each
// output pixel's centre with weights rounded to 1/256, columns first, then rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/options.h"
#include "platform/frame.h"

namespace glimmora::testing {

inline std::uint32_t mix_channels(std::uint32_t c0, std::uint32_t c1, std::int64_t w) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::int64_t a = (c0 >> shift) & 0xFF;
    const std::int64_t b = (c1 >> shift) & 0xFF;
    out |= static_cast<std::uint32_t>((a * (256 - w) + b * w + 128) >> 8) << shift;
  }
  return out;
}

// One axis: output pixel `x` of `target` takes `sample(i)` of the enlarged axis (i: enlarged pixel).
template <typename Sample>
std::uint32_t sample_axis(int x, int source, int target, picture::ScaleMode mode, Sample sample, int& k) {
  if (mode == picture::ScaleMode::Nearest) {
    k = 1;
    // The source pixel under the centre: floor((x + 1/2) * source / target).
    const std::int64_t s =
        std::min<std::int64_t>((2 * std::int64_t{x} + 1) * source / (2 * std::int64_t{target}), source - 1);
    return sample(s);
  }
  k = mode == picture::ScaleMode::Sharp ? std::max(1, target / source) : 1;
  const std::int64_t m = std::int64_t{source} * k;
  // Centre in enlarged pixels: (x + 1/2) * m / target - 1/2 = numerator / (2 * target).
  const std::int64_t numerator = (2 * std::int64_t{x} + 1) * m - target;
  const std::int64_t den = 2 * std::int64_t{target};
  if (numerator <= 0) return sample(0);
  const std::int64_t i = numerator / den;
  if (i >= m - 1) return sample(m - 1);
  const std::int64_t w = ((numerator - i * den) * 512 + den) / (2 * den);  // nearest 1/256
  return mix_channels(sample(i), sample(i + 1), w);
}

// The scaled picture, `width` x `height`, as pixels of `lut`.
inline std::vector<std::uint32_t> reference_scale(const std::uint8_t* pixels,
                                                  const std::array<std::uint32_t, 256>& lut, int width,
                                                  int height, picture::ScaleMode mode) {
  using platform::kScreenHeight;
  using platform::kScreenWidth;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int ky = 1;
      int kx = 1;
      auto row_sample = [&](std::int64_t enlarged_row) {
        const std::int64_t r = enlarged_row / ky;
        return sample_axis(
            x, kScreenWidth, width, mode,
            [&](std::int64_t enlarged_column) {
              const std::int64_t c = enlarged_column / kx;
              return lut[pixels[r * kScreenWidth + c]];
            },
            kx);
      };
      // ky is settled by sample_axis before it samples any row.
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          sample_axis(y, kScreenHeight, height, mode, row_sample, ky);
    }
  }
  return out;
}

// A small deterministic generator for test pictures.
struct TestRandom {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

inline std::vector<std::uint8_t> random_pixels(std::uint32_t seed) {
  TestRandom r{seed};
  std::vector<std::uint8_t> p(platform::kScreenWidth * platform::kScreenHeight);
  // Runs of equal indexes, as scenes have, with random jumps between them.
  std::uint8_t v = 1;
  for (auto& x : p) {
    if (r.next() % 3 == 0) v = static_cast<std::uint8_t>(r.next());
    x = v;
  }
  return p;
}

inline std::array<platform::Rgb6, 256> random_dac(std::uint32_t seed) {
  TestRandom r{seed};
  std::array<platform::Rgb6, 256> dac{};
  for (auto& c : dac) {
    c = platform::Rgb6{static_cast<std::uint8_t>(r.next() % 64), static_cast<std::uint8_t>(r.next() % 64),
                       static_cast<std::uint8_t>(1 + r.next() % 63)};  // never black
  }
  return dac;
}

}  // namespace glimmora::testing
