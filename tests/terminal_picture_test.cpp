#include <gtest/gtest.h>

#include <vector>

#include "hosts/terminal/picture.h"

namespace glimmora::hosts::term {
namespace {

using platform::Frame;
using platform::kScreenHeight;
using platform::kScreenWidth;
using platform::Rgb6;

Frame frame_of(std::uint8_t (*index)(int x, int y)) {
  Frame f;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x)
      f.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = index(x, y);
  }
  return f;
}

TEST(TerminalPicture, LargestFourByThreeAreaOfHalfCellsCentred) {
  struct Case {
    int columns, rows;
    picture::Rect area;  // in columns and half rows
  };
  const Case cases[] = {
      {160, 50, {13, 0, 133, 100}}, {170, 60, {5, 0, 160, 120}},
      {160, 60, {0, 0, 160, 120}},  {80, 60, {0, 30, 80, 60}},  // narrow: black above and below
      {1, 1, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    Picture p;
    p.resize(c.columns, c.rows);
    EXPECT_EQ(p.area(), c.area) << c.columns << "x" << c.rows;
  }
}

TEST(TerminalPicture, OneColourFillsThePictureAndTheRestIsBlack) {
  Frame f = frame_of([](int, int) -> std::uint8_t { return 9; });
  f.dac[9] = Rgb6{63, 0, 32};
  Picture p;
  p.resize(100, 30);  // area: 80x60 half-cells at column 10
  std::vector<CellColours> cells;
  p.render(f, cells);
  ASSERT_EQ(cells.size(), 100u * 30u);
  const Colour colour = pack(platform::expand6(Rgb6{63, 0, 32}));
  for (int row = 0; row < 30; ++row) {
    for (int col = 0; col < 100; ++col) {
      const bool inside = col >= 10 && col < 90;
      const CellColours want = inside ? CellColours{colour, colour} : CellColours{0, 0};
      ASSERT_EQ(cells[static_cast<std::size_t>(row * 100 + col)], want) << col << "," << row;
    }
  }
}

TEST(TerminalPicture, ThinBandsAverageToASteadyColour) {
  // One-pixel stripes, two pixels to a column: every half-cell covers one of each.
  Frame f = frame_of([](int x, int) -> std::uint8_t { return x % 2 ? 2 : 1; });
  f.dac[1] = Rgb6{0, 0, 0};
  f.dac[2] = Rgb6{63, 63, 63};
  Picture p;
  p.resize(160, 60);
  std::vector<CellColours> cells;
  p.render(f, cells);
  for (const auto& c : cells) ASSERT_EQ(c, (CellColours{0x808080, 0x808080}));  // 127.5 rounds up
}

TEST(TerminalPicture, UpperAndLowerHalvesComeFromTheirOwnRows) {
  // Rows alternate red and blue in blocks of 5 pixel rows: at 120 half rows (5/3 pixel rows each),
  // half row 3k covers rows 5k..5k+1.67 of one block.
  Frame f = frame_of([](int, int y) -> std::uint8_t { return y / 5 % 2 ? 4 : 3; });
  f.dac[3] = Rgb6{63, 0, 0};
  f.dac[4] = Rgb6{0, 0, 63};
  Picture p;
  p.resize(160, 60);
  std::vector<CellColours> cells;
  p.render(f, cells);
  // Half rows 0, 1 lie in rows 0..3.33: all red. Half rows 3, 4 lie in rows 5..8.33: all blue.
  EXPECT_EQ(cells[0], (CellColours{0xFF0000, 0xFF0000}));
  const CellColours second = cells[160];  // half rows 2 (rows 3.33..5: red) and 3 (blue)
  EXPECT_EQ(second.top, 0xFF0000u);
  EXPECT_EQ(second.bottom, 0x0000FFu);
}

TEST(TerminalPicture, EveryPixelCountsInProportionToTheAreaItCovers) {
  // One white pixel on black: its light is spread over the half-cells it touches and adds up to
  // one pixel's share of the picture, whatever the scale.
  for (const auto& [columns, rows] : {std::pair{160, 50}, std::pair{57, 23}, std::pair{400, 150}}) {
    for (const auto& [px, py] :
         {std::pair{0, 0}, std::pair{100, 51}, std::pair{319, 199}, std::pair{211, 137}}) {
      static int sx, sy;
      sx = px;
      sy = py;
      Frame f = frame_of([](int x, int y) -> std::uint8_t { return x == sx && y == sy ? 1 : 0; });
      f.dac[1] = Rgb6{63, 63, 63};
      Picture p;
      p.resize(columns, rows);
      std::vector<CellColours> cells;
      p.render(f, cells);
      int touched = 0;
      double light = 0;
      for (const auto& c : cells) {
        for (Colour half : {c.top, c.bottom}) {
          if (half != 0) ++touched;
          light += red(half);
        }
      }
      const double area = p.area().width * p.area().height;
      const double expected = 255.0 * area / (kScreenWidth * kScreenHeight);
      EXPECT_GE(touched, 1);
      EXPECT_NEAR(light, expected, 0.5 * touched + 0.5)
          << columns << "x" << rows << " pixel " << px << "," << py;
    }
  }
}

}  // namespace
}  // namespace glimmora::hosts::term
