/*
 * Checks the scaler that turns a 320x200 indexed picture into an output frame, and the geometry
 * that tells it where the picture goes. A Scaler is built for one Geometry and exposes the source
 * rows and columns it copies from; scale then fills a buffer that the caller has already given the
 * output size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hosts/recorder/scaler.h"

namespace glimmora::hosts::recorder {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// One column to the right adds 1 and one row down adds 3, modulo 256, so a copy off by one row or
// column gives a different index: (5, 1) holds 8, (5, 2) holds 11.
std::vector<std::uint8_t> numbered_picture() {
  // Index = column + row, wrapped: every source pixel tells where it came from along both axes.
  std::vector<std::uint8_t> p(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x)
      p[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>((x + 3 * y) & 255);
  }
  return p;
}

TEST(Geometry, SizeScaleOrTheDefault) {
  struct Case {
    std::optional<picture::Size> size;
    std::optional<int> scale;
    Geometry fallback;
    Geometry expected;
  };
  // The fallback counts just when both size and scale are absent. For 400x600 the width is the
  // limit: 400 * 3 / 4 = 300 rows, with (600 - 300) / 2 = 150 above them.
  const Case cases[] = {
      {std::nullopt, std::nullopt, kUnscaled, Geometry{320, 200, picture::Rect{0, 0, 320, 200}}},
      {std::nullopt, std::nullopt, kVideoDefault, Geometry{1280, 960, picture::Rect{0, 0, 1280, 960}}},
      {std::nullopt, 1, kUnscaled, Geometry{320, 240, picture::Rect{0, 0, 320, 240}}},
      {std::nullopt, 3, kVideoDefault, Geometry{960, 720, picture::Rect{0, 0, 960, 720}}},
      {picture::Size{640, 480}, std::nullopt, kUnscaled, Geometry{640, 480, picture::Rect{0, 0, 640, 480}}},
      // Wider than 4:3: bars left and right; taller: bars top and bottom.
      {picture::Size{1920, 1080}, std::nullopt, kVideoDefault,
       Geometry{1920, 1080, picture::Rect{240, 0, 1440, 1080}}},
      {picture::Size{400, 600}, std::nullopt, kUnscaled, Geometry{400, 600, picture::Rect{0, 150, 400, 300}}},
  };
  for (const Case& c : cases) {
    const Geometry g = choose_geometry(c.size, c.scale, c.fallback);
    EXPECT_EQ(g, c.expected) << g.width << "x" << g.height << " picture " << g.picture.x << "," << g.picture.y
                             << " " << g.picture.width << "x" << g.picture.height;
  }
}

TEST(Scaler, UnscaledIsACopy) {
  const auto source = numbered_picture();
  Scaler scaler(kUnscaled);
  EXPECT_TRUE(scaler.identity());
  std::vector<std::uint8_t> out(source.size());
  scaler.scale(source.data(), out.data());
  EXPECT_EQ(out, source);
}

TEST(Scaler, WholeFactorsRepeatEachPixel) {
  // 640x400 (exactly twice): each source pixel becomes a 2x2 block.
  const auto source = numbered_picture();
  const Geometry g{640, 400, picture::Rect{0, 0, 640, 400}};
  Scaler scaler(g);
  std::vector<std::uint8_t> out(640 * 400);
  scaler.scale(source.data(), out.data());
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Integer division maps both halves of a pair to one source pixel: output (5, 3) comes from
      // source (2, 1), index 2 + 3 = 5.
      ASSERT_EQ(out[static_cast<std::size_t>(y * 640 + x)],
                source[static_cast<std::size_t>((y / 2) * kScreenWidth + x / 2)])
          << x << "," << y;
    }
  }
}

TEST(Scaler, FourByThreeStretchesRowsUnevenlyAndKeepsEveryRow) {
  // 200 rows onto 960: 4.8 output rows per source row, as 4 or 5 copies; none lost, order kept.
  Scaler scaler(kVideoDefault);
  const auto& rows = scaler.rows();
  ASSERT_EQ(rows.size(), 960u);
  std::vector<int> copies(kScreenHeight, 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // Fatal on failure, since the value indexes copies below.
    ASSERT_LT(rows[y], kScreenHeight);
    if (y > 0) {
      ASSERT_GE(rows[y], rows[y - 1]);
    }
    ++copies[rows[y]];
  }
  // A count of 0 would be a lost row. Since 960 = 160 * 5 + 40 * 4, 160 rows must appear five
  // times and 40 four times.
  for (int c : copies) EXPECT_TRUE(c == 4 || c == 5) << c;
  for (std::size_t x = 0; x < scaler.columns().size(); ++x) ASSERT_EQ(scaler.columns()[x], x / 4);
}

TEST(Scaler, BarsAreIndexZero) {
  const auto source = numbered_picture();
  std::vector<std::uint8_t> lifted(source.size());
  // Setting the lowest bit makes the picture's indices odd, so a 0 in the output can come from a
  // bar alone.
  for (std::size_t i = 0; i < source.size(); ++i)
    lifted[i] = static_cast<std::uint8_t>(source[i] | 1);  // never 0
  const Geometry g =
      choose_geometry(picture::Size{500, 240}, std::nullopt, kUnscaled);  // picture 320x240 at x 90
  ASSERT_EQ(g.picture, (picture::Rect{90, 0, 320, 240}));
  Scaler scaler(g);
  std::vector<std::uint8_t> out(500 * 240);
  scaler.scale(lifted.data(), out.data());
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 500; ++x) {
      // The picture ends before column 90 + 320 = 410, which leaves a bar of 90 columns on both
      // sides.
      const bool bar = x < 90 || x >= 410;
      ASSERT_EQ(out[static_cast<std::size_t>(y * 500 + x)] == 0, bar) << x << "," << y;
    }
  }
  EXPECT_EQ(out[90], lifted[0]);                   // top left of the picture
  EXPECT_EQ(out[239 * 500 + 409], lifted.back());  // bottom right
}

}  // namespace
}  // namespace glimmora::hosts::recorder
