// The scaler family's index scaler: the palette indexes themselves scaled nearest-neighbour, with
// index 0 around the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "picture/scaler.h"

namespace glimmora::picture {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

std::vector<std::uint8_t> numbered_picture() {
  // Index = column + row, wrapped: every source pixel tells where it came from along both axes.
  std::vector<std::uint8_t> p(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x)
      p[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>((x + 3 * y) & 255);
  }
  return p;
}

TEST(IndexScaler, UnscaledIsACopy) {
  const auto source = numbered_picture();
  IndexScaler scaler(320, 200, Rect{0, 0, 320, 200});
  EXPECT_TRUE(scaler.identity());
  std::vector<std::uint8_t> out(source.size());
  scaler.scale(source.data(), out.data());
  EXPECT_EQ(out, source);
  EXPECT_FALSE(IndexScaler(320, 240, Rect{0, 20, 320, 200}).identity());
}

TEST(IndexScaler, WholeFactorsRepeatEachPixel) {
  // 640x400 (exactly twice): each source pixel becomes a 2x2 block.
  const auto source = numbered_picture();
  IndexScaler scaler(640, 400, Rect{0, 0, 640, 400});
  std::vector<std::uint8_t> out(640 * 400);
  scaler.scale(source.data(), out.data());
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(out[static_cast<std::size_t>(y * 640 + x)],
                source[static_cast<std::size_t>((y / 2) * kScreenWidth + x / 2)])
          << x << "," << y;
    }
  }
}

TEST(IndexScaler, FourByThreeStretchesRowsUnevenlyAndKeepsEveryRow) {
  // 200 rows onto 960: 4.8 output rows per source row, as 4 or 5 copies; none lost, order kept.
  IndexScaler scaler(1280, 960, Rect{0, 0, 1280, 960});
  const auto& rows = scaler.rows();
  ASSERT_EQ(rows.size(), 960u);
  std::vector<int> copies(kScreenHeight, 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    ASSERT_LT(rows[y], kScreenHeight);
    if (y > 0) {
      ASSERT_GE(rows[y], rows[y - 1]);
    }
    ++copies[rows[y]];
  }
  for (int c : copies) EXPECT_TRUE(c == 4 || c == 5) << c;
  for (std::size_t x = 0; x < scaler.columns().size(); ++x) ASSERT_EQ(scaler.columns()[x], x / 4);
}

TEST(IndexScaler, BarsAreIndexZero) {
  const auto source = numbered_picture();
  std::vector<std::uint8_t> lifted(source.size());
  for (std::size_t i = 0; i < source.size(); ++i)
    lifted[i] = static_cast<std::uint8_t>(source[i] | 1);  // never 0
  IndexScaler scaler(500, 240, Rect{90, 0, 320, 240});
  std::vector<std::uint8_t> out(500 * 240);
  scaler.scale(lifted.data(), out.data());
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 500; ++x) {
      const bool bar = x < 90 || x >= 410;
      ASSERT_EQ(out[static_cast<std::size_t>(y * 500 + x)] == 0, bar) << x << "," << y;
    }
  }
  EXPECT_EQ(out[90], lifted[0]);                   // top left of the picture
  EXPECT_EQ(out[239 * 500 + 409], lifted.back());  // bottom right
}

// One family: at every size, an index lands where the colour scaler's nearest mode puts its colour.
TEST(IndexScaler, TakesThePixelsTheColourScalersNearestModeTakes) {
  const auto source = numbered_picture();
  Lut lut{};
  for (std::uint32_t i = 0; i < 256; ++i) lut[i] = i;  // the colour is the index
  struct Size2 {
    int width, height;
  };
  for (const Size2 size : {Size2{320, 200}, Size2{321, 201}, Size2{319, 199}, Size2{640, 480},
                           Size2{1000, 37}, Size2{17, 1000}, Size2{1280, 960}, Size2{1, 1}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Scaler colour;
    colour.set_geometry(size.width, size.height, ScaleMode::Nearest);
    colour.set_pixels(source.data());
    const auto count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    std::vector<std::uint32_t> coloured(count);
    colour.render(lut, coloured.data(), static_cast<std::size_t>(size.width));

    IndexScaler indexes(size.width, size.height, Rect{0, 0, size.width, size.height});
    std::vector<std::uint8_t> scaled(count);
    indexes.scale(source.data(), scaled.data());
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(scaled[i], coloured[i]) << "pixel " << i;
  }
}

}  // namespace
}  // namespace glimmora::picture
