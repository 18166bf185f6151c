#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "picture/scaler.h"
#include "window_reference.h"

namespace glimmora::picture {
namespace {

using picture::ScaleMode;
using platform::kScreenHeight;
using platform::kScreenWidth;

TEST(AxisTaps, WorkedExamples) {
  struct Case {
    int source, target;
    ScaleMode mode;
    int x;
    Tap expected;
  };
  const Case cases[] = {
      // 200 rows on 960: whole multiple 4 (800 rows), then 800 -> 960.
      {200, 960, ScaleMode::Sharp, 0, {0, 0, 0}},
      {200, 960, ScaleMode::Sharp, 3, {0, 0, 0}},
      {200, 960, ScaleMode::Sharp, 4, {0, 1, 64}},  // centre at 3.25 enlarged rows: a quarter of row 1
      {200, 960, ScaleMode::Sharp, 5, {1, 1, 0}},
      {200, 960, ScaleMode::Sharp, 9, {1, 2, 107}},  // 7 + 800/1920 -> 106.7/256
      {200, 960, ScaleMode::Sharp, 959, {199, 199, 0}},
      // 320 columns on 1280: an exact multiple, no mixing at all.
      {320, 1280, ScaleMode::Sharp, 0, {0, 0, 0}},
      {320, 1280, ScaleMode::Sharp, 7, {1, 1, 0}},
      {320, 1280, ScaleMode::Sharp, 1279, {319, 319, 0}},
      // Smooth 320 -> 400: centre of column 1 at 0.7 source pixels.
      {320, 400, ScaleMode::Smooth, 0, {0, 0, 0}},  // before the first centre: clamped
      {320, 400, ScaleMode::Smooth, 1, {0, 1, 179}},
      {320, 640, ScaleMode::Smooth, 639, {319, 319, 0}},  // past the last centre: clamped
      {320, 160, ScaleMode::Smooth, 0, {0, 1, 128}},      // halving: midway between two sources
      // Nearest: the source pixel under the centre.
      {320, 400, ScaleMode::Nearest, 1, {1, 1, 0}},
      {320, 400, ScaleMode::Nearest, 4, {3, 3, 0}},
      {320, 400, ScaleMode::Nearest, 399, {319, 319, 0}},
      {320, 160, ScaleMode::Nearest, 1, {3, 3, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<Tap> taps = axis_taps(c.source, c.target, c.mode);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.target));
    const Tap& t = taps[static_cast<std::size_t>(c.x)];
    EXPECT_EQ(t, c.expected) << c.source << "->" << c.target << " mode " << static_cast<int>(c.mode) << " x "
                             << c.x << ": got (" << t.s0 << "," << t.s1 << "," << t.w << ")";
  }
}

TEST(AxisTaps, SameSizeIsIdentityInEveryMode) {
  for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Smooth, ScaleMode::Nearest}) {
    const std::vector<Tap> taps = axis_taps(320, 320, mode);
    for (int x = 0; x < 320; ++x) {
      EXPECT_EQ(taps[static_cast<std::size_t>(x)],
                (Tap{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(x), 0}));
    }
  }
}

TEST(Mix, EqualsTheChannelFormulaForEveryWeight) {
  testing::TestRandom r{7};
  for (std::uint32_t w = 0; w <= 256; ++w) {
    for (int i = 0; i < 200; ++i) {
      const std::uint32_t a = r.next() ^ (r.next() << 8);
      const std::uint32_t b = r.next() ^ (r.next() << 8);
      ASSERT_EQ(mix(a, b, w), testing::mix_channels(a, b, w))
          << std::hex << a << " " << b << " w " << std::dec << w;
    }
  }
  EXPECT_EQ(mix(0xFFFFFFFFu, 0xFFFFFFFFu, 77), 0xFFFFFFFFu);  // no carry between channels at the top
}

TEST(Lut, ExpandsSixBitColoursIntoTheLayout) {
  std::array<platform::Rgb6, 256> dac{};
  dac[5] = {63, 32, 1};
  dac[255] = {11, 11, 11};
  Lut lut{};
  build_lut(dac, PixelLayout{16, 8, 0, 0}, lut);
  EXPECT_EQ(lut[0], 0x000000u);
  EXPECT_EQ(lut[5], 0xFF8204u);                             // 63 -> 255, 32 -> 130, 1 -> 4
  EXPECT_EQ(lut[255], 0x2C2C2Cu);                           // 11 -> 44
  build_lut(dac, PixelLayout{0, 8, 16, 0xFF000000u}, lut);  // ABGR with alpha
  EXPECT_EQ(lut[0], 0xFF000000u);
  EXPECT_EQ(lut[5], 0xFF0482FFu);
}

// The fast scaler against the definition written out pixel by pixel, over sizes that hit exact
// multiples, mixing on one axis or both, shrinking, and degenerate sizes.
TEST(Scaler, MatchesTheDefinitionPixelForPixel) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1280, 960}, {1440, 1080}, {1067, 800}, {1280, 800}, {320, 240},
                        {640, 480},  {333, 251},   {200, 150},  {7, 5},      {1, 1}};
  const std::vector<std::uint8_t> pixels = testing::random_pixels(1);
  Lut lut{};
  build_lut(testing::random_dac(2), PixelLayout{}, lut);
  for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Smooth, ScaleMode::Nearest}) {
    for (const Size& s : sizes) {
      Scaler scaler;
      scaler.set_geometry(s.w, s.h, mode);
      scaler.set_pixels(pixels.data());
      std::vector<std::uint32_t> out(static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
      scaler.render(lut, out.data(), static_cast<std::size_t>(s.w));
      const std::vector<std::uint32_t> expected =
          testing::reference_scale(pixels.data(), lut, s.w, s.h, mode);
      std::size_t wrong = 0;
      std::size_t first = 0;
      for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != expected[i] && wrong++ == 0) first = i;
      }
      EXPECT_EQ(wrong, 0u) << s.w << "x" << s.h << " mode " << static_cast<int>(mode) << ": first at ("
                           << first % static_cast<std::size_t>(s.w) << ","
                           << first / static_cast<std::size_t>(s.w) << ")";
    }
  }
}

// Drawn in bands of rows (the guest's way with very large windows), the picture is the same.
TEST(Scaler, BandsOfRowsMakeTheSamePicture) {
  const std::vector<std::uint8_t> pixels = testing::random_pixels(3);
  Lut lut{};
  build_lut(testing::random_dac(4), PixelLayout{}, lut);
  for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Smooth, ScaleMode::Nearest}) {
    for (const int band : {1, 7, 64, 1000}) {
      const int w = 1067, h = 800;
      Scaler scaler;
      scaler.set_geometry(w, h, mode);
      scaler.set_pixels(pixels.data());
      std::vector<std::uint32_t> whole(static_cast<std::size_t>(w * h));
      scaler.render(lut, whole.data(), static_cast<std::size_t>(w));
      std::vector<std::uint32_t> banded(whole.size(), 0xDEADBEEFu);
      std::vector<std::uint32_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(band));
      for (int y = 0; y < h; y += band) {
        const int end = std::min(y + band, h);
        scaler.render_rows(lut, rows.data(), static_cast<std::size_t>(w), y, end);
        std::copy(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(end - y) * w,
                  banded.begin() + static_cast<std::ptrdiff_t>(y) * w);
      }
      EXPECT_TRUE(banded == whole) << "band " << band << " mode " << static_cast<int>(mode);
    }
  }
}

TEST(Scaler, FollowsNewPixelsAndPalettesAndStaysInsideItsRows) {
  const int w = 1440, h = 1080;
  const std::size_t pitch = 1500;
  Scaler scaler;
  scaler.set_geometry(w, h, ScaleMode::Sharp);
  std::vector<std::uint32_t> out(pitch * h, 0xDEADBEEFu);
  for (std::uint32_t round = 0; round < 3; ++round) {
    const std::vector<std::uint8_t> pixels = testing::random_pixels(10 + round);
    Lut lut{};
    build_lut(testing::random_dac(20 + round), PixelLayout{}, lut);
    scaler.set_pixels(pixels.data());
    scaler.render(lut, out.data(), pitch);
    const std::vector<std::uint32_t> expected =
        testing::reference_scale(pixels.data(), lut, w, h, ScaleMode::Sharp);
    for (int y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < pitch; ++x) {
        const std::uint32_t got = out[static_cast<std::size_t>(y) * pitch + x];
        if (x < static_cast<std::size_t>(w)) {
          ASSERT_EQ(got, expected[static_cast<std::size_t>(y) * w + x])
              << "round " << round << " at " << x << "," << y;
        } else {
          ASSERT_EQ(got, 0xDEADBEEFu) << "wrote past the row at " << x << "," << y;
        }
      }
    }
  }
}

// What "sharp" is for: an edge between two colours stays at most two output pixels wide at any size,
// where smooth scaling spreads it over about one source pixel's width.
TEST(Scaler, SharpEdgesStayNarrowWhereSmoothOnesSpread) {
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x)
      pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = x < 161 ? 1 : 2;
  }
  Lut lut{};
  lut[1] = 0xFF0000u;
  lut[2] = 0x0000FFu;
  auto mixed_columns = [&](ScaleMode mode, int w, int h) {
    Scaler scaler;
    scaler.set_geometry(w, h, mode);
    scaler.set_pixels(pixels.data());
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    scaler.render(lut, out.data(), static_cast<std::size_t>(w));
    int mixed = 0;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c =
          out[static_cast<std::size_t>(h / 2) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
      if (c != lut[1] && c != lut[2]) ++mixed;
    }
    return mixed;
  };
  for (int w : {1440, 1067, 1707, 2560}) {
    EXPECT_LE(mixed_columns(ScaleMode::Sharp, w, w * 3 / 4), 2) << w;
    EXPECT_EQ(mixed_columns(ScaleMode::Nearest, w, w * 3 / 4), 0) << w;
    EXPECT_GE(mixed_columns(ScaleMode::Smooth, w, w * 3 / 4), w / 320 - 1) << w;
  }
  EXPECT_EQ(mixed_columns(ScaleMode::Sharp, 1280, 960), 0);  // an exact multiple across
}

}  // namespace
}  // namespace glimmora::picture
