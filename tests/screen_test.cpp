#include "core/SCREEN.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "core/GLIMMORA.h"
#include "core/SCREEN_cache.h"
#include "core/VIDEO.h"
#include "platform/machine.h"
#include "scene_literal.h"

namespace glimmora {
namespace {

constexpr int kW = 320;
constexpr int kH = 200;
using Picture = std::array<std::uint8_t, kW * kH>;

// --- SQRT ---------------------------------------------------------------------------------------------

// The smallest i with i * i >= v, capped at 255, found without the table.
int ceil_sqrt_capped(std::uint32_t v) {
  int i = static_cast<int>(std::sqrt(static_cast<double>(v)));
  while (static_cast<std::uint32_t>(i * i) < v) ++i;
  while (i > 0 && static_cast<std::uint32_t>((i - 1) * (i - 1)) >= v) --i;
  return i > 255 ? 255 : i;
}

TEST(Sqrt, EverySixteenBitValue) {
  for (std::uint32_t v = 0; v < 65536; ++v) ASSERT_EQ(SQRT(v), ceil_sqrt_capped(v)) << "v = " << v;
}

TEST(Sqrt, OnlyTheLowSixteenBitsCount) {
  const std::uint32_t highs[] = {1, 2, 0x1234, 0x8000, 0xFFFF};
  for (std::uint32_t high : highs) {
    for (std::uint32_t v = 0; v < 65536; v += 97) {
      ASSERT_EQ(SQRT(high << 16 | v), SQRT(v)) << "high " << high << " low " << v;
    }
    EXPECT_EQ(SQRT(high << 16 | 65535u), 255);
  }
}

TEST(Sqrt, KnownValues) {
  struct Row {
    std::uint32_t x;
    int root;
  };
  const Row rows[] = {{0, 0},       {1, 1},       {2, 2},       {4, 2},     {5, 3},     {58400, 242},
                      {65025, 255}, {65026, 255}, {65535, 255}, {65536, 0}, {65537, 1}, {0xFFFFFFFF, 255}};
  for (const Row& r : rows) EXPECT_EQ(SQRT(r.x), r.root) << "x = " << r.x;
}

// --- ATAN ---------------------------------------------------------------------------------------------

// The arctangent segments as data: for lower <= a < next lower, index = base + (mul * a - sub) / div.
struct Segment {
  std::int64_t lower;
  int base;
  int mul;
  int sub;
  int div;
};
constexpr Segment kSegments[] = {
    {0, 0, 4, 0, 10},          {250, 100, 3, 750, 10},       {665, 225, 1, 665, 5},
    {1000, 292, 1, 1000, 10},  {2000, 392, 1, 2000, 20},     {4000, 492, 1, 4000, 100},
    {8000, 532, 1, 8000, 200}, {20000, 592, 1, 20000, 1000},
};

int atan_by_segments(std::int64_t x) {
  const std::int64_t a = x < 0 ? -x : x;
  int index = 750;
  if (a < 162000) {
    const Segment* s = &kSegments[0];
    for (const Segment& candidate : kSegments) {
      if (a >= candidate.lower) s = &candidate;
    }
    index = s->base + static_cast<int>((s->mul * a - s->sub) / s->div);
  }
  return x < 0 ? 254 - _ATAN[index] : 254 + _ATAN[index];
}

TEST(Atan, EveryInputAcrossAllSegmentsAndBothSigns) {
  for (std::int32_t x = -170000; x <= 170000; ++x) ASSERT_EQ(ATAN(x), atan_by_segments(x)) << "x = " << x;
}

TEST(Atan, IsMonotonicSymmetricAndCloseToTheTrueAngle) {
  int previous = ATAN(-170000);
  for (std::int32_t x = -169999; x <= 170000; ++x) {
    const int a = ATAN(x);
    ASSERT_GE(a, previous) << "x = " << x;
    ASSERT_EQ(a + ATAN(-x), 508) << "x = " << x;
    const double exact = 254 + (508 / std::numbers::pi) * std::atan(x / 1000.0);
    ASSERT_NEAR(a, exact, 2.0) << "x = " << x;
    previous = a;
  }
}

TEST(Atan, KnownValuesAndHugeMagnitudes) {
  struct Row {
    std::int32_t x;
    int angle;
  };
  const Row rows[] = {
      {0, 254},
      {7, 254},
      {8, 255},
      {1000, 380},
      {-1000, 128},
      {249, 254 + 39},
      {250, 254 + 39},
      {664, 254 + 94},
      {665, 254 + 94},
      {19999, 254 + 245},
      {20000, 254 + 245},
      {161999, 506},
      {162000, 507},
      {-162000, 1},
      {1000000, 507},
      {-1000000, 1},
      {std::numeric_limits<std::int32_t>::max(), 507},
      {std::numeric_limits<std::int32_t>::min() + 1, 1},
      // -x of the most negative 32-bit value wraps to itself, which the first segment reads as entry 0.
      {std::numeric_limits<std::int32_t>::min(), 254},
  };
  for (const Row& r : rows) EXPECT_EQ(ATAN(r.x), r.angle) << "x = " << r.x;
}

// --- Geometry and the spiral angle -----------------------------------------------------------------

TEST(Geometry, InitSceneDerivesItFromTheDisplay) {
  init_scene();
  EXPECT_EQ(MX, 320);
  EXPECT_EQ(MY, 200);
  EXPECT_EQ(MX2, 160);
  EXPECT_EQ(MY2, 100);
  EXPECT_EQ(RATX, 8);
  EXPECT_EQ(RATY, 5);
  EXPECT_EQ(RATX2, 64);
  EXPECT_EQ(RATY2, 25);
  EXPECT_TRUE(scene_cache_ready());
  EXPECT_LE(scene_cache_bytes(), 512u * 1024u);
}

TEST(Geometry, ResetRestoresTheInitialValues) {
  init_scene();
  SCENE = 12;
  k = 5;
  j = 7;
  reset_screen();
  EXPECT_EQ(MX2, 0);
  EXPECT_EQ(MY2, 0);
  EXPECT_EQ(RATX, 0);
  EXPECT_EQ(RATY, 0);
  EXPECT_EQ(RATX2, 0);
  EXPECT_EQ(RATY2, 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(j, 0);
  EXPECT_EQ(SCENE, 0);
  EXPECT_FALSE(scene_cache_ready());
}

TEST(Atspiral, DirectionsAroundTheCentre) {
  init_scene();
  struct Row {
    std::int16_t x, y;
    int angle;
  };
  const Row rows[] = {{160, 0, 254}, {160, 199, 762},  {160, 100, 762}, {161, 100, 941},  {159, 100, 583},
                      {0, 100, 509}, {319, 100, 1015}, {319, 99, 2},    {319, 101, 1014}, {0, 99, 506},
                      {0, 101, 510}, {50, 50, 439},    {210, 150, 888}};
  for (const Row& r : rows) EXPECT_EQ(atspiral(r.x, r.y), r.angle) << "(" << r.x << ", " << r.y << ")";
}

TEST(Atspiral, StaysInItsRangeOverTheScreen) {
  init_scene();
  for (std::int16_t y = 0; y < kH; ++y) {
    for (std::int16_t x = 0; x < kW; ++x) {
      const int a = atspiral(x, y);
      if (y < 100) {
        ASSERT_TRUE(a >= 2 && a <= 506) << x << "," << y << " " << a;
      } else {
        ASSERT_TRUE(a >= 509 && a <= 1015) << x << "," << y << " " << a;
      }
    }
  }
}

// --- Scenes at known pixels -----------------------------------------------------------------------------

struct Reference {
  int scene;
  std::array<int, 5> index;  // at (160, 100), (0, 0), (319, 0), (0, 199), (319, 199)
};
constexpr std::array<std::array<int, 2>, 5> kReferencePixels = {
    {{160, 100}, {0, 0}, {319, 0}, {0, 199}, {319, 199}}};
constexpr Reference kReferences[] = {
    {0, {1, 244, 247, 243, 247}},   {1, {113, 127, 185, 184, 242}}, {2, {113, 190, 187, 169, 166}},
    {3, {170, 127, 2, 205, 39}},    {4, {86, 127, 61, 80, 100}},    {5, {1, 243, 242, 242, 241}},
    {6, {254, 125, 28, 184, 251}},  {7, {1, 19, 19, 18, 18}},       {8, {223, 145, 59, 186, 9}},
    {9, {191, 105, 23, 150, 232}},  {10, {46, 127, 64, 64, 1}},     {11, {216, 108, 32, 159, 247}},
    {12, {127, 123, 31, 26, 79}},   {13, {191, 84, 5, 131, 215}},   {14, {1, 189, 189, 190, 190}},
    {15, {189, 145, 67, 194, 25}},  {16, {1, 168, 168, 82, 86}},    {17, {32, 253, 252, 9, 7}},
    {18, {16, 221, 160, 184, 123}}, {19, {31, 10, 85, 93, 243}},    {20, {205, 135, 46, 53, 119}},
    {21, {1, 22, 21, 20, 19}},      {22, {75, 177, 179, 181, 171}}, {23, {63, 231, 148, 21, 102}},
    {24, {63, 40, 196, 69, 134}},   {25, {191, 69, 238, 111, 190}}, {26, {212, 224, 232, 231, 202}},
    {27, {251, 96, 100, 129, 129}},
};

TEST(Scenes, ReferencePixelsOfAllTwentyEightScenes) {
  init_scene();
  int scenes_seen = 0;
  for (const Reference& ref : kReferences) {
    ++scenes_seen;
    for (std::size_t p = 0; p < kReferencePixels.size(); ++p) {
      const auto [x, y] = kReferencePixels[p];
      SCENE = static_cast<std::int16_t>(ref.scene);
      k = x;
      j = y;
      EXPECT_EQ(scenepixel(), ref.index[p]) << "scene " << ref.scene << " at (" << x << ", " << y << ")";
      EXPECT_EQ(literal::pixel(static_cast<std::int16_t>(ref.scene), x, y), ref.index[p])
          << "literal evaluation, scene " << ref.scene << " at (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(scenes_seen, kScenes);
}

TEST(Scenes, PixelsOffTheScreenFollowTheSameFormulas) {
  // Off the screen the renderer computes each quantity afresh instead of reading what it precomputed.
  init_scene();
  const std::array<std::array<std::int32_t, 2>, 6> points = {
      {{320, 0}, {0, 200}, {369, 249}, {400, 300}, {1000, 700}, {5000, 3000}}};
  for (std::int16_t s = 0; s < kScenes; ++s) {
    for (const auto& [x, y] : points) {
      SCENE = s;
      k = x;
      j = y;
      EXPECT_EQ(scenepixel(), literal::pixel(s, x, y)) << "scene " << s << " at (" << x << ", " << y << ")";
    }
  }
}

// --- Drawing on the machine --------------------------------------------------------------------------

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    Vopen(0);
    init_scene();
  }

  Picture screen() const {
    Picture p{};
    machine_.vga().scan_out_pixels(p.data());
    return p;
  }

  static Picture literal_picture(std::int16_t scene) {
    Picture p{};
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) p[static_cast<std::size_t>(y * kW + x)] = literal::pixel(scene, x, y);
    }
    return p;
  }

  platform::VirtualClock clock_;
  platform::Machine machine_{clock_};
  platform::Installed installed_{machine_};
};

class EveryScene : public Drawing, public ::testing::WithParamInterface<int> {};

TEST_P(EveryScene, DrawsTheLiteralPictureWithIndexesOneTo254) {
  const auto scene = static_cast<std::int16_t>(GetParam());
  gen_scene(scene);
  const Picture drawn = screen();
  const Picture expected = literal_picture(scene);
  int mismatches = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto i = static_cast<std::size_t>(y * kW + x);
      ASSERT_GE(drawn[i], 1) << "(" << x << ", " << y << ")";
      ASSERT_LE(drawn[i], 254) << "(" << x << ", " << y << ")";
      if (drawn[i] != expected[i] && ++mismatches <= 5) {
        ADD_FAILURE() << "scene " << scene << " at (" << x << ", " << y << "): drawn " << int{drawn[i]}
                      << ", expected " << int{expected[i]};
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(SCENE, scene);
}

INSTANTIATE_TEST_SUITE_P(AllScenes, EveryScene, ::testing::Range(0, 28),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "scene" + std::to_string(p.param);
                         });

TEST_F(Drawing, SceneNumbersOutOfRangeDrawIndexOne) {
  const std::int16_t numbers[] = {28, 1000, -1, -32768};
  for (std::int16_t n : numbers) {
    gen_scene(5);  // something else first, so that every pixel has to change
    gen_scene(n);
    const Picture drawn = screen();
    for (std::size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], 1) << "scene " << n << " pixel " << i;
    EXPECT_EQ(SCENE, n);
  }
}

TEST_F(Drawing, EscapeWaitingStopsAfterTheFirstRowAndIsPushedBack) {
  machine_.keyboard().push(27);
  gen_scene(9);
  const Picture drawn = screen();
  const Picture expected = literal_picture(9);
  for (int x = 0; x < kW; ++x)
    EXPECT_EQ(drawn[static_cast<std::size_t>(x)], expected[static_cast<std::size_t>(x)]);
  for (std::size_t i = kW; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], 0) << "pixel " << i << " was drawn";
  EXPECT_EQ(j, 0);
  EXPECT_TRUE(dos::kbhit());
  EXPECT_EQ(dos::getch(), 27);
  EXPECT_FALSE(dos::kbhit());
}

TEST_F(Drawing, EscapeWithAKeyBeforeItStopsAfterTheSecondRow) {
  machine_.keyboard().push('a');
  machine_.keyboard().push(27);
  gen_scene(3);
  const Picture drawn = screen();
  const Picture expected = literal_picture(3);
  for (std::size_t i = 0; i < 2 * kW; ++i) ASSERT_EQ(drawn[i], expected[i]) << "pixel " << i;
  for (std::size_t i = 2 * kW; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], 0) << "pixel " << i;
  EXPECT_EQ(dos::getch(), 27);
}

TEST_F(Drawing, OtherKeysAreReadAndLostWhileDrawingGoesOn) {
  machine_.keyboard().push('1');
  machine_.keyboard().push(' ');
  gen_scene(21);
  EXPECT_EQ(screen(), literal_picture(21));
  EXPECT_FALSE(dos::kbhit());
  EXPECT_EQ(j, 200);
}

TEST_F(Drawing, SceneLineTouchesOnlyItsRowAndReadsNoKey) {
  gen_scene(5);
  machine_.keyboard().push(27);
  sceneline(199, 9);
  const Picture drawn = screen();
  const Picture under = literal_picture(5);
  const Picture row_scene = literal_picture(9);
  for (std::size_t i = 0; i < 199 * kW; ++i) ASSERT_EQ(drawn[i], under[i]) << "pixel " << i;
  for (std::size_t i = 199 * kW; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], row_scene[i]) << "pixel " << i;
  EXPECT_EQ(SCENE, 9);
  EXPECT_EQ(j, 199);
  EXPECT_TRUE(dos::kbhit());
}

TEST_F(Drawing, SceneLinesBuildTheWholeSceneOnTheHiddenPage) {
  Vswitch();  // page 1 becomes the drawing page, page 0 stays on show
  for (std::int16_t row = 0; row < kH; ++row) sceneline(row, 16);
  EXPECT_EQ(screen(), Picture{});  // nothing drawn on the visible page
  Vswitch();
  EXPECT_EQ(screen(), literal_picture(16));
}

}  // namespace
}  // namespace glimmora
