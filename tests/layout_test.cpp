#include "picture/layout.h"

#include <gtest/gtest.h>

namespace glimmora::picture {
namespace {

TEST(Fit43, FillsTheLimitingSideAndCentresTheOther) {
  struct Case {
    int width, height;
    double unit_aspect;
    Rect expected;
  };
  const Case cases[] =
      {
          {1280, 960, 1.0, {0, 0, 1280, 960}},      // exactly 4:3
          {1920, 1080, 1.0, {240, 0, 1440, 1080}},  // wide screen: bars left and right
          {1000, 1000, 1.0, {0, 125, 1000, 750}},   // square: bars above and below
          {320, 240, 1.0, {0, 0, 320, 240}},
          {160, 60, 2.0, {0, 0, 160, 60}},  // terminal cells twice as tall as wide: 160x60 cells is 4:3
          {200, 60, 2.0, {20, 0, 160, 60}},
          {1, 1, 1.0, {0, 0, 1, 1}},
          {0, 100, 1.0, {0, 0, 0, 0}},
      };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_4_3(c.width, c.height, c.unit_aspect), c.expected) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace glimmora::picture
