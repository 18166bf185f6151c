// The key hints over the window's picture: when they show, how they grow with the window, and that
// blending them touches only their box.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosts/window/hints.h"

namespace glimmora::hosts::window {
namespace {

TEST(WindowHints, HoldThenFadeOut) {
  struct Case {
    std::int64_t ms;
    int strength;
  };
  const Case cases[] = {
      {-1, 0},
      {0, 256},
      {kHintHoldMs, 256},
      {kHintHoldMs + kHintFadeMs / 2, 128},
      {kHintHoldMs + kHintFadeMs, 0},
      {kHintHoldMs + kHintFadeMs + 10'000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hint_strength(c.ms), c.strength) << c.ms;
  // Never rises during the fade.
  for (std::int64_t ms = kHintHoldMs; ms < kHintHoldMs + kHintFadeMs; ++ms) {
    EXPECT_GE(hint_strength(ms), hint_strength(ms + 1)) << ms;
  }
}

// The box fits every picture from the smallest window on, and its glyphs grow in whole steps with it.
TEST(WindowHints, SizedForThePicture) {
  const HintImage small = render_hints(320, 256);
  ASSERT_FALSE(small.empty());
  EXPECT_LE(small.width, 320);
  EXPECT_LE(small.height, 240);
  const HintImage large = render_hints(1920, 256);
  EXPECT_EQ(large.width, small.width * 3);
  EXPECT_EQ(large.height, small.height * 3);
  EXPECT_LE(large.width, 1920 / 2);
  EXPECT_TRUE(render_hints(100, 256).empty());  // too small to hold them: none rather than cut off
  EXPECT_TRUE(render_hints(1280, 0).empty());
  const picture::Rect picture{160, 0, 960, 720};
  const picture::Rect at = hint_place(picture, render_hints(picture.width, 256));
  EXPECT_GE(at.x, picture.x);
  EXPECT_LE(at.x + at.width, picture.x + picture.width);
  EXPECT_GT(at.y, picture.y + picture.height / 2);  // near the bottom
  EXPECT_LE(at.y + at.height, picture.y + picture.height);
}

// A box that darkens what lies under it, with light text in it; nothing outside it changes, and a
// weaker strength changes less.
TEST(WindowHints, BlendOnlyInTheirBox) {
  constexpr int kW = 400, kH = 300;
  constexpr std::uint32_t kGrey = 0xFF808080u;
  const picture::PixelLayout layout{16, 8, 0, 0xFF000000u};
  const auto blended = [&](int strength, picture::Rect& at) {
    const HintImage image = render_hints(kW, strength);
    at = hint_place(picture::Rect{0, 0, kW, kH}, image);
    std::vector<std::uint32_t> buffer(kW * kH, kGrey);
    blend_hints(image, buffer.data(), kW, at.x, at.y, layout);
    return buffer;
  };
  picture::Rect at;
  const std::vector<std::uint32_t> full = blended(256, at);
  int darker = 0, lighter = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t p = full[static_cast<std::size_t>(y * kW + x)];
      const bool inside = x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height;
      if (!inside) {
        ASSERT_EQ(p, kGrey) << x << "," << y;
        continue;
      }
      ASSERT_EQ(p >> 24, 0xFFu);  // stays opaque
      darker += (p & 0xFF) < 0x80;
      lighter += (p & 0xFF) > 0x80;
    }
  }
  EXPECT_GT(darker, lighter);  // mostly box
  EXPECT_GT(lighter, 200);     // and text that stands out from it
  picture::Rect half_at;
  const std::vector<std::uint32_t> half = blended(128, half_at);
  ASSERT_EQ(half_at, at);
  for (std::size_t i = 0; i < full.size(); ++i) {
    const int f = static_cast<int>(full[i] & 0xFF) - 0x80, h = static_cast<int>(half[i] & 0xFF) - 0x80;
    ASSERT_LE(std::abs(h), std::abs(f)) << i;
  }
}

}  // namespace
}  // namespace glimmora::hosts::window
