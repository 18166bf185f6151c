/*
 * Checks how the output size and the picture's rectangle inside it follow from an optional size,
 * an optional scale and a fallback. A table pairs the inputs with the expected Geometry, and a
 * loop runs choose_geometry over it.
 */
#include <gtest/gtest.h>

#include "hosts/recorder/geometry.h"

namespace glimmora::hosts::recorder {
namespace {

TEST(RecorderGeometry, SizeScaleOrTheDefault) {
  struct Case {
    std::optional<picture::Size> size;
    std::optional<int> scale;
    Geometry fallback;
    Geometry expected;
  };
  // With a size other than 320x200, the picture is the largest centred 4:3 rectangle that fits:
  // 1920x1080 gives 1080 * 4 / 3 = 1440 columns, starting at (1920 - 1440) / 2 = 240. A scale
  // alone multiplies 320x240, so 3 gives 960x720.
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
      {picture::Size{500, 240}, std::nullopt, kUnscaled, Geometry{500, 240, picture::Rect{90, 0, 320, 240}}},
      // The picture's own size is the picture as it is.
      {picture::Size{320, 200}, std::nullopt, kVideoDefault, kUnscaled},
  };
  for (const Case& c : cases) {
    const Geometry g = choose_geometry(c.size, c.scale, c.fallback);
    EXPECT_EQ(g, c.expected) << g.width << "x" << g.height << " picture " << g.picture.x << "," << g.picture.y
                             << " " << g.picture.width << "x" << g.picture.height;
  }
}

}  // namespace
}  // namespace glimmora::hosts::recorder
