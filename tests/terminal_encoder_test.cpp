#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "hosts/terminal/encoder.h"
#include "terminal_model.h"

namespace glimmora::hosts::term {
namespace {

using testing::TerminalModel;

std::vector<CellColours> filled(int columns, int rows, CellColours c) {
  return std::vector<CellColours>(static_cast<std::size_t>(columns * rows), c);
}

int max_difference(Colour a, Colour b) {
  return std::max({std::abs(red(a) - red(b)), std::abs(green(a) - green(b)), std::abs(blue(a) - blue(b))});
}

// Random frames that change a little from one to the next, as a palette animation does: smooth
// gradients to start with, then in each frame some cells drift a little, some swap their halves, some
// jump to unrelated colours, and the rest stay as they were.
class FrameSource {
 public:
  FrameSource(int columns, int rows, unsigned seed) : random_(seed) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        auto shade = [&](int y) {
          const int v = (c * 7 + y * 5) % 256;
          return static_cast<Colour>(v << 16 | (255 - v) << 8 | (v / 2));
        };
        cells_.push_back({shade(2 * r), shade(2 * r + 1)});
      }
    }
  }
  const std::vector<CellColours>& next() {
    std::uniform_int_distribution<int> any(0, 0xFFFFFF), what(0, 19), drift(-6, 6);
    auto nudge = [&](Colour c) {
      auto channel = [&](int v) { return static_cast<Colour>(std::clamp(v + drift(random_), 0, 255)); };
      return channel(red(c)) << 16 | channel(green(c)) << 8 | channel(blue(c));
    };
    for (auto& cell : cells_) {
      switch (what(random_)) {
        case 0:
          cell.top = static_cast<Colour>(any(random_));
          break;
        case 1:
          std::swap(cell.top, cell.bottom);
          break;
        case 2:
        case 3:
        case 4:
          cell.top = nudge(cell.top);
          break;
        case 5:
        case 6:
          cell.bottom = nudge(cell.bottom);
          break;
        case 7:
          cell.bottom = cell.top;
          break;
        default:
          break;
      }
    }
    return cells_;
  }

 private:
  std::mt19937 random_;
  std::vector<CellColours> cells_;
};

TEST(TerminalEncoder, TheTerminalEndsUpShowingEveryFrame) {
  struct Case {
    ColourMode mode;
    int tolerance;
  };
  for (const Case c : {Case{ColourMode::TrueColour, 0}, Case{ColourMode::TrueColour, 4},
                       Case{ColourMode::TrueColour, 12}, Case{ColourMode::Palette256, 0}}) {
    SCOPED_TRACE(std::string(c.mode == ColourMode::TrueColour ? "24-bit" : "256") + " tolerance " +
                 std::to_string(c.tolerance));
    constexpr int kColumns = 37, kRows = 11;
    Encoder encoder(c.mode, c.tolerance);
    encoder.resize(kColumns, kRows);
    TerminalModel model(kColumns, kRows);
    FrameSource source(kColumns, kRows, 7);
    for (int frame = 0; frame < 40; ++frame) {
      const auto& cells = source.next();
      std::string out;
      encoder.encode(cells, out);
      ASSERT_TRUE(model.apply(out)) << "frame " << frame;
      EXPECT_EQ(model.synchronized_depth(), 0);
      for (int r = 0; r < kRows; ++r) {
        for (int col = 0; col < kColumns; ++col) {
          const CellColours& want = cells[static_cast<std::size_t>(r * kColumns + col)];
          const CellColours& got = model.at(col, r);
          if (c.mode == ColourMode::Palette256) {
            ASSERT_EQ(got.top, dithered_256(want.top, col, 2 * r)) << col << "," << r << " frame " << frame;
            ASSERT_EQ(got.bottom, dithered_256(want.bottom, col, 2 * r + 1))
                << col << "," << r << " frame " << frame;
          } else {
            ASSERT_LE(max_difference(got.top, want.top), c.tolerance)
                << col << "," << r << " frame " << frame;
            ASSERT_LE(max_difference(got.bottom, want.bottom), c.tolerance)
                << col << "," << r << " frame " << frame;
          }
        }
      }
    }
    EXPECT_EQ(c.mode == ColourMode::TrueColour, model.saw_truecolour());
    EXPECT_EQ(c.mode == ColourMode::Palette256, model.saw_palette());
  }
}

TEST(TerminalEncoder, SendsNothingForAnUnchangedFrameAndOnlyTheChangedCellsOtherwise) {
  Encoder encoder(ColourMode::TrueColour);
  encoder.resize(80, 24);
  TerminalModel model(80, 24);
  auto cells = filled(80, 24, {0x102030, 0x405060});
  std::string out;
  encoder.encode(cells, out);
  ASSERT_TRUE(model.apply(out));
  EXPECT_EQ(model.cells_written(), 80 * 24);
  EXPECT_EQ(model.colour_codes(), 1);  // one colour pair for the whole screen

  out.clear();
  encoder.encode(cells, out);
  EXPECT_EQ(out, "");

  cells[5 * 80 + 40].bottom = 0xFF0000;
  cells[5 * 80 + 41].bottom = 0xFF0000;
  cells[20 * 80 + 3].top = 0x00FF00;
  encoder.encode(cells, out);
  ASSERT_TRUE(model.apply(out));
  EXPECT_EQ(model.cells_written(), 80 * 24 + 3);
  EXPECT_EQ(model.at(41, 5), (CellColours{0x102030, 0xFF0000}));
  EXPECT_EQ(model.at(3, 20), (CellColours{0x00FF00, 0x405060}));
  EXPECT_LT(out.size(), 120u);
}

TEST(TerminalEncoder, ColourCodesOnlyWhereTheColourChangesAlongALine) {
  Encoder encoder(ColourMode::TrueColour);
  encoder.resize(12, 1);
  std::vector<CellColours> cells;
  for (int i = 0; i < 12; ++i)
    cells.push_back(i < 6 ? CellColours{0xAA0000, 0x0000AA} : CellColours{0x00AA00, 0x0000AA});
  std::string out;
  encoder.encode(cells, out);
  TerminalModel model(12, 1);
  ASSERT_TRUE(model.apply(out));
  // The first cell sets both colours, the seventh only the foreground.
  EXPECT_EQ(model.colour_codes(), 2);
  EXPECT_NE(out.find("\x1b[38;2;0;170;0m"), std::string::npos) << out;
}

TEST(TerminalEncoder, PicksTheGlyphThatAvoidsAColourChange) {
  Encoder encoder(ColourMode::TrueColour);
  encoder.resize(3, 1);
  // The second cell is the first one upside down: the lower-half block draws it with the same colours.
  // The third is one colour that the background already has: a space.
  const std::vector<CellColours> cells = {{0x111111, 0x222222}, {0x222222, 0x111111}, {0x222222, 0x222222}};
  std::string out;
  encoder.encode(cells, out);
  TerminalModel model(3, 1);
  ASSERT_TRUE(model.apply(out));
  EXPECT_EQ(model.colour_codes(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model.at(i, 0), cells[static_cast<std::size_t>(i)]) << i;
  EXPECT_NE(out.find("\xE2\x96\x84"), std::string::npos);
  EXPECT_EQ(out.back(), 'l');  // the update ends
  EXPECT_EQ(out[out.size() - 9], ' ');
}

TEST(TerminalEncoder, ToleranceKeepsCloseColoursAndRedrawsOnesThatMovedFurther) {
  Encoder encoder(ColourMode::TrueColour, 4);
  encoder.resize(4, 1);
  std::string out;
  encoder.encode(filled(4, 1, {0x808080, 0x808080}), out);
  out.clear();
  encoder.encode(filled(4, 1, {0x848080, 0x807C80}), out);  // within 4 of what is shown
  EXPECT_EQ(out, "");
  encoder.encode(filled(4, 1, {0x858080, 0x808080}), out);  // 5 away
  TerminalModel model(4, 1);
  ASSERT_TRUE(model.apply(out));
  EXPECT_EQ(model.cells_written(), 4);
}

TEST(TerminalEncoder, BlackIsExactWhateverTheTolerance) {
  Encoder encoder(ColourMode::TrueColour, 4);
  encoder.resize(4, 1);
  // A nearly black picture edge, then the black bars: the background set for the edge is not kept.
  const std::vector<CellColours> cells = {{0x020000, 0x020000}, {0, 0}, {0, 0}, {0x010101, 0}};
  std::string out;
  encoder.encode(cells, out);
  TerminalModel model(4, 1);
  ASSERT_TRUE(model.apply(out));
  EXPECT_EQ(model.at(1, 0), (CellColours{0, 0}));
  EXPECT_EQ(model.at(2, 0), (CellColours{0, 0}));
  EXPECT_EQ(model.at(3, 0).bottom, 0u);
  out.clear();
  // And a cell that fades to black is drawn again, though it moved by less than the tolerance.
  encoder.encode({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, out);
  ASSERT_TRUE(model.apply(out));
  EXPECT_EQ(model.at(0, 0), (CellColours{0, 0}));
  EXPECT_EQ(model.at(3, 0), (CellColours{0, 0}));
}

TEST(TerminalEncoder, InvalidateRedrawsEverything) {
  Encoder encoder(ColourMode::Palette256);
  encoder.resize(10, 4);
  const auto cells = filled(10, 4, {0x000000, 0xFFFFFF});
  std::string out;
  encoder.encode(cells, out);
  out.clear();
  encoder.invalidate();
  encoder.encode(cells, out);
  TerminalModel model(10, 4);
  ASSERT_TRUE(model.apply(out));
  EXPECT_EQ(model.cells_written(), 40);
  EXPECT_EQ(model.at(9, 3), (CellColours{16, 231}));
}

TEST(TerminalEncoder, ShortCursorMovesBetweenChangedRuns) {
  Encoder encoder(ColourMode::TrueColour);
  encoder.resize(100, 3);
  auto cells = filled(100, 3, {0, 0});
  std::string out;
  encoder.encode(cells, out);
  out.clear();
  cells[1 * 100 + 10] = {0xFFFFFF, 0};
  cells[1 * 100 + 60] = {0xFFFFFF, 0};
  encoder.encode(cells, out);
  TerminalModel model(100, 3);
  ASSERT_TRUE(model.apply(out));
  // Forward 49 cells rather than an absolute position or drawing them again.
  EXPECT_NE(out.find("\x1b[49C"), std::string::npos) << out;
  EXPECT_EQ(model.cells_written(), 2);
}

TEST(Palette256, NearestEntryOfTheCubeOrTheGreyRamp) {
  struct Case {
    Colour colour;
    std::uint8_t index;
  };
  const Case cases[] = {
      {0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0x00FF00, 46},  {0x0000FF, 21}, {0x5F87AF, 67},
      {0x808080, 244}, {0x080808, 232}, {0xEEEEEE, 255}, {0x303030, 236}, {0x5F0000, 52}, {0x5A0505, 52},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_256(c.colour), c.index) << std::hex << c.colour;
  for (int i = 16; i < 256; ++i) {
    // Every entry is its own nearest.
    const auto index = static_cast<std::uint8_t>(i);
    EXPECT_EQ(colour_of_256(nearest_256(colour_of_256(index))), colour_of_256(index)) << i;
  }
}

// Dithering keeps every palette colour as it is, and brings the average over the pattern closer to the
// wanted colour than the nearest entry alone.
TEST(Palette256, DitheringKeepsPaletteColoursAndAveragesCloser) {
  for (int i = 16; i < 256; ++i) {
    const Colour c = colour_of_256(static_cast<std::uint8_t>(i));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(colour_of_256(dithered_256(c, x, y)), c) << i << " at " << x << "," << y;
    }
  }
  // Between the cube's levels, between grey ramp steps, and in the cube's wide first step.
  for (const Colour c :
       {Colour{0x7A3C14}, Colour{0x4D4D4D}, Colour{0x2A0000}, Colour{0xC8A0F0}, Colour{0x103050}}) {
    double r = 0, g = 0, b = 0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const Colour d = colour_of_256(dithered_256(c, x, y));
        r += red(d) / 16.0;
        g += green(d) / 16.0;
        b += blue(d) / 16.0;
      }
    }
    const Colour n = colour_of_256(nearest_256(c));
    const double averaged = std::hypot(r - red(c), g - green(c), b - blue(c));
    const double nearest = std::hypot(red(n) - red(c), green(n) - green(c), blue(n) - blue(c));
    EXPECT_LT(averaged, nearest * 0.5 + 1.0) << std::hex << c;
  }
}

// Smooth ramps of several hues (the kind of picture the program draws): seen from a distance (the mean
// over 4x4 half-cells), the dithered picture is much closer to the 24-bit one than the nearest entries.
TEST(Palette256, DitheredRampsBandLess) {
  constexpr int kW = 128, kH = 64;
  std::vector<Colour> picture(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int t = x * 255 / (kW - 1);
      const int band = y / 16;
      const int r = band == 0 ? t : band == 1 ? t / 2 : band == 2 ? 0 : t;
      const int g = band == 0 ? t / 3 : band == 1 ? t : band == 2 ? t / 4 : t;
      const int b = band == 0 ? 0 : band == 1 ? 255 - t : band == 2 ? t : t;
      picture[static_cast<std::size_t>(y * kW + x)] = static_cast<Colour>(r << 16 | g << 8 | b);
    }
  }
  const auto block_error = [&](auto entry) {
    double total = 0;
    int blocks = 0;
    for (int by = 0; by < kH; by += 4) {
      for (int bx = 0; bx < kW; bx += 4) {
        double d[3] = {0, 0, 0};
        for (int y = by; y < by + 4; ++y) {
          for (int x = bx; x < bx + 4; ++x) {
            const Colour want = picture[static_cast<std::size_t>(y * kW + x)];
            const Colour got = colour_of_256(entry(want, x, y));
            d[0] += red(got) - red(want);
            d[1] += green(got) - green(want);
            d[2] += blue(got) - blue(want);
          }
        }
        total += std::hypot(d[0], d[1], d[2]) / 16.0;
        ++blocks;
      }
    }
    return total / blocks;
  };
  const double nearest = block_error([](Colour c, int, int) { return nearest_256(c); });
  const double dithered = block_error([](Colour c, int x, int y) { return dithered_256(c, x, y); });
  EXPECT_LT(dithered, nearest * 0.5) << "nearest " << nearest << ", dithered " << dithered;
}

}  // namespace
}  // namespace glimmora::hosts::term
