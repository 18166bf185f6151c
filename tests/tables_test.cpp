#include "core/TABLES.h"

#include <gtest/gtest.h>

#include <cmath>

namespace glimmora {
namespace {

// The tables are built with pi rounded to eleven decimals; this constant decides four entries.
constexpr double kPi11 = 3.14159265359;

int sine_rule(int i) {
  return static_cast<int>(506 + 506 * std::sin(i * kPi11 / 720));
}

double atan_sample_point(int e) {
  if (e < 100) return 2.5 * e;
  if (e < 225) return 250 + (e - 100) * 10.0 / 3;
  if (e < 292) return 665 + 5.0 * (e - 225);
  if (e < 392) return 1000 + 10.0 * (e - 292);
  if (e < 492) return 2000 + 20.0 * (e - 392);
  if (e < 532) return 4000 + 100.0 * (e - 492);
  if (e < 592) return 8000 + 200.0 * (e - 532);
  return 20000 + 1000.0 * (e - 592);
}

int atan_rule(int e) {
  return static_cast<int>((508 / kPi11) * std::atan(atan_sample_point(e) / 1000));
}

TEST(Tables, EverySineEntryFollowsItsRule) {
  for (int i = 0; i < 1440; ++i) EXPECT_EQ(_SIN[i], sine_rule(i)) << "entry " << i;
}

TEST(Tables, SineKeepsItsKnownIrregularities) {
  struct Row {
    int index;
    int value;
  };
  // Where the exact value is a whole number; three of these sit one below it.
  const Row rows[] = {{0, 506},    {120, 759},  {360, 1012}, {600, 758}, {720, 505}, {840, 252},
                      {1080, 0},   {1320, 253}, {1, 508},    {60, 636},  {180, 863}, {240, 944},
                      {359, 1011}, {361, 1011}, {960, 67},   {1439, 503}};
  for (const Row& r : rows) EXPECT_EQ(_SIN[r.index], r.value) << "entry " << r.index;

  int maxima = 0;
  for (int i = 0; i < 1440; ++i) {
    EXPECT_GE(_SIN[i], 0) << i;
    EXPECT_LE(_SIN[i], 1012) << i;
    if (_SIN[i] == 1012) ++maxima;
    EXPECT_EQ(_SIN[i] == 0, i >= 1066 && i <= 1094) << "entry " << i;
  }
  EXPECT_EQ(maxima, 1);
}

TEST(Tables, EveryArctangentEntryFollowsItsRule) {
  for (int e = 0; e < 799; ++e) EXPECT_EQ(_ATAN[e], atan_rule(e)) << "entry " << e;
  EXPECT_EQ(_ATAN[799], 0);
  for (int e = 1; e < 799; ++e) EXPECT_GE(_ATAN[e], _ATAN[e - 1]) << "entry " << e;
}

TEST(Tables, ArctangentSegmentBoundaries) {
  struct Row {
    int index;
    int value;
  };
  const Row rows[] = {{0, 0},     {2, 0},     {3, 1},     {99, 39},   {100, 39},  {224, 94},
                      {225, 94},  {291, 126}, {292, 126}, {293, 127}, {391, 178}, {392, 179},
                      {491, 214}, {492, 214}, {531, 233}, {532, 233}, {591, 245}, {592, 245},
                      {733, 252}, {734, 253}, {750, 253}, {799, 0}};
  for (const Row& r : rows) EXPECT_EQ(_ATAN[r.index], r.value) << "entry " << r.index;
}

TEST(Tables, SquaresAreSquares) {
  for (int i = 0; i < 256; ++i) EXPECT_EQ(_SQRT[i], i * i) << "entry " << i;
  EXPECT_EQ(_SQRT[255], 65025);
}

}  // namespace
}  // namespace glimmora
