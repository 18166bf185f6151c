// The flash and pattern measures on small synthetic pictures whose answers are known.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis/colour.h"
#include "analysis/flash.h"

namespace {

using glimmora::analysis::Analyzer;
using glimmora::analysis::Figures;
using glimmora::analysis::largest_field_share;
using glimmora::analysis::Mask;
using glimmora::platform::Frame;
using glimmora::platform::kScreenHeight;
using glimmora::platform::kScreenWidth;
using glimmora::platform::Rgb6;

constexpr Rgb6 kBlack{0, 0, 0}, kWhite{63, 63, 63}, kRed{63, 0, 0};
// A grey about as light as the red above (relative luminance 0.223 against 0.213).
constexpr Rgb6 kGreyLikeRed{32, 32, 32};

// A picture of index 1 where `inside` says so, index 2 elsewhere.
Frame picture(const std::function<bool(int x, int y)>& inside, Rgb6 one, Rgb6 two) {
  Frame f;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x)
      f.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = inside(x, y) ? 1 : 2;
  }
  f.dac[1] = one;
  f.dac[2] = two;
  return f;
}

// Shows `a` and `b` in turn, each for `half` seconds, for `seconds`, at 70 pictures a second.
Figures alternate(const Frame& a, const Frame& b, double half, double seconds) {
  Analyzer analyzer;
  constexpr double kRate = 70.0;
  for (int n = 0; n < static_cast<int>(seconds * kRate); ++n) {
    const double t = n / kRate;
    const bool second = static_cast<int>(t / half + 1e-9) % 2 == 1;
    analyzer.show(t, second ? b : a);
  }
  return analyzer.whole(seconds);
}

bool everywhere(int, int) {
  return true;
}

struct FlashCase {
  std::string name;
  Frame on, off;
  double half_period;  // seconds
  double general_flashes, general_share;
  double red_flashes, red_share;
  bool passes;
};

TEST(FlashAnalysis, KnownFlashesAndAreas) {
  // A 40x30 square in the corner covers 128x115.2 of 1024x768, 16.9 % of a 341x256 field; 60x45 covers
  // 192x172.8, 38 %; the full screen covers any field.
  const auto square = [](int w, int h) { return [w, h](int x, int y) { return x < w && y < h; }; };
  const double small_share = (40.0 * 3.2 * 30 * 3.84) / (341.0 * 256);
  const double large_share = (60.0 * 3.2 * 45 * 3.84) / (341.0 * 256);
  const FlashCase cases[] = {
      {"full screen at 2 Hz", picture(everywhere, kWhite, kWhite), picture(everywhere, kBlack, kBlack), 0.25,
       2, 0, 0, 0, true},
      {"full screen at 5 Hz", picture(everywhere, kWhite, kWhite), picture(everywhere, kBlack, kBlack), 0.1,
       5, 1, 0, 0, false},
      {"small square at 5 Hz", picture(square(40, 30), kWhite, kBlack), picture(everywhere, kBlack, kBlack),
       0.1, 5, small_share, 0, 0, true},
      {"large square at 5 Hz", picture(square(60, 45), kWhite, kBlack), picture(everywhere, kBlack, kBlack),
       0.1, 5, large_share, 0, 0, false},
      // Red against a grey as light: a red flash and no general one.
      {"saturated red at 5 Hz", picture(everywhere, kRed, kRed),
       picture(everywhere, kGreyLikeRed, kGreyLikeRed), 0.1, 0, 0, 5, 1, false},
      {"saturated red at 2 Hz", picture(everywhere, kRed, kRed),
       picture(everywhere, kGreyLikeRed, kGreyLikeRed), 0.25, 0, 0, 2, 0, true},
      // Less than a tenth of the luminance range: no transition at all.
      {"faint flicker at 10 Hz", picture(everywhere, Rgb6{20, 20, 20}, Rgb6{20, 20, 20}),
       picture(everywhere, Rgb6{24, 24, 24}, Rgb6{24, 24, 24}), 0.05, 0, 0, 0, 0, true},
      // Between light states (the darker one above 0.80): not a flash.
      {"bright flicker at 5 Hz", picture(everywhere, kWhite, kWhite),
       picture(everywhere, Rgb6{59, 59, 59}, Rgb6{59, 59, 59}), 0.1, 0, 0, 0, 0, true},
  };
  for (const FlashCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Figures f = alternate(c.on, c.off, c.half_period, 4.0);
    EXPECT_DOUBLE_EQ(f.general.flashes_per_second, c.general_flashes);
    EXPECT_NEAR(f.general.field_share, c.general_share, 1e-9);
    EXPECT_DOUBLE_EQ(f.red.flashes_per_second, c.red_flashes);
    EXPECT_NEAR(f.red.field_share, c.red_share, 1e-9);
    EXPECT_EQ(f.passes(), c.passes);
  }
}

TEST(FlashAnalysis, PixelsThatChangeIndexFlashAsTheirColoursDo) {
  // The palette stays; the picture swaps which pixels show white (a page switch, say).
  const Frame a = picture(everywhere, kWhite, kBlack);
  const Frame b = picture([](int, int) { return false; }, kWhite, kBlack);
  EXPECT_DOUBLE_EQ(alternate(a, b, 0.1, 3).general.flashes_per_second, 5);
  // Other indexes with the same colours: nothing changes on screen.
  Frame c = picture([](int, int) { return false; }, kBlack, kWhite);
  EXPECT_DOUBLE_EQ(alternate(a, c, 0.1, 3).general.flashes_per_second, 0);
}

TEST(FlashAnalysis, LargestFieldShare) {
  Mask mask{};
  EXPECT_EQ(largest_field_share(mask), 0);
  mask.fill(1);
  EXPECT_DOUBLE_EQ(largest_field_share(mask), 1);
  // One source pixel is 3.2 x 3.84 points; a field always holds it whole.
  mask.fill(0);
  mask[100 * kScreenWidth + 160] = 1;
  EXPECT_NEAR(largest_field_share(mask), 3.2 * 3.84 / (341.0 * 256), 1e-12);
  // Two pixels farther apart than a field's width are never in one field.
  mask[100 * kScreenWidth + 160 + 120] = 1;
  EXPECT_NEAR(largest_field_share(mask), 3.2 * 3.84 / (341.0 * 256), 1e-12);
  // A band of columns 0..106 is 342.4 points wide: a field inside it is full.
  mask.fill(0);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < 107; ++x) mask[static_cast<std::size_t>(y * kScreenWidth + x)] = 1;
  }
  EXPECT_DOUBLE_EQ(largest_field_share(mask), 1);
}

struct PatternCase {
  std::string name;
  int stripe;  // width in pixels of vertical stripes (0: horizontal stripes of 8 rows)
  Rgb6 light, dark;
  int pairs;
  bool high_contrast;
};

TEST(FlashAnalysis, StripedPatterns) {
  // A field is 341 of 1024 columns, 107 pixels: stripes of 8 pixels put at most 14 edges, 15 stripes, in
  // it: 7 pairs. Across its 67 rows, stripes of 8 rows make at most 9 edges: 5 pairs.
  const PatternCase cases[] = {
      {"black and white stripes of 8", 8, kWhite, kBlack, 7, true},
      {"black and white stripes of 32", 32, kWhite, kBlack, 2, false},
      {"horizontal stripes of 8", 0, kWhite, kBlack, 5, false},
      // Relative luminance 0.26 against 0.09: contrast 0.49.
      {"soft stripes of 8", 8, Rgb6{35, 35, 35}, Rgb6{21, 21, 21}, 7, false},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int stripe = c.stripe;
    const Frame f =
        picture([stripe](int x, int y) { return stripe > 0 ? (x / stripe) % 2 == 1 : (y / 8) % 2 == 1; },
                c.light, c.dark);
    Analyzer analyzer;
    analyzer.show(0, f);
    const Figures figures = analyzer.whole(1);
    EXPECT_EQ(figures.pattern.pairs, c.pairs);
    EXPECT_EQ(figures.pattern.high_contrast(), c.high_contrast);
    EXPECT_EQ(figures.passes(), !c.high_contrast);
    EXPECT_EQ(figures.colours, 2);
  }
}

TEST(FlashAnalysis, PartsAreMeasuredApartAndTogether) {
  Analyzer analyzer;
  const Frame white = picture(everywhere, kWhite, kWhite), black = picture(everywhere, kBlack, kBlack);
  // Two seconds flashing at 5 Hz, then four seconds still: the windows of the first second after the
  // flashing still hold some of it.
  int n = 0;
  for (; n < 140; ++n) analyzer.show(n / 70.0, (n / 7) % 2 ? black : white);
  const Figures first = analyzer.cut(2.0);
  for (; n < 280; ++n) analyzer.show(n / 70.0, black);
  const Figures second = analyzer.cut(4.0);
  for (; n < 420; ++n) analyzer.show(n / 70.0, black);
  const Figures third = analyzer.cut(6.0);
  EXPECT_FALSE(first.passes());
  EXPECT_DOUBLE_EQ(first.general.flashes_per_second, 5);
  EXPECT_DOUBLE_EQ(second.from, 2.0);
  EXPECT_DOUBLE_EQ(second.to, 4.0);
  EXPECT_LT(second.general.flashes_per_second, 5);
  EXPECT_TRUE(third.passes());
  EXPECT_DOUBLE_EQ(third.general.flashes_per_second, 0);
  const Figures whole = analyzer.whole(6.0);
  EXPECT_FALSE(whole.passes());
  EXPECT_DOUBLE_EQ(whole.general.flashes_per_second, 5);
  EXPECT_DOUBLE_EQ(whole.from, 0);
  EXPECT_DOUBLE_EQ(whole.to, 6.0);
}

}  // namespace
