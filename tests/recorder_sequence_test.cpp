#include <gtest/gtest.h>

#include "app/options.h"
#include "hosts/recorder/progress.h"
#include "hosts/recorder/sequence.h"

namespace glimmora::hosts::recorder {
namespace {

TEST(NumberPattern, AcceptsOneIntegerConversion) {
  struct Case {
    const char* file;
    const char* name_of_7;
    const char* name_of_123456;
  };
  const Case cases[] = {
      {"frame%d.png", "frame7.png", "frame123456.png"},
      {"out/f_%05d.png", "out/f_00007.png", "out/f_123456.png"},
      {"%03d.png", "007.png", "123456.png"},
      {"100%%_%d.png", "100%_7.png", "100%_123456.png"},
  };
  for (const Case& c : cases) {
    const auto pattern = parse_number_pattern(c.file);
    ASSERT_TRUE(pattern.has_value()) << c.file;
    EXPECT_EQ(pattern->name(7), c.name_of_7);
    EXPECT_EQ(pattern->name(123456), c.name_of_123456);
  }
  EXPECT_FALSE(parse_number_pattern("plain.png").has_value());
}

TEST(NumberPattern, RefusesAnythingElse) {
  for (const char* file : {"%s.png", "%d%d.png", "%5d.png", "%-3d.png", "%x.png", "%.png", "a%", "%00d.png",
                           "%012d.png", "%ld.png", "%n.png", "dir%d/x.png", "%1$d.png", "%*d.png"}) {
    try {
      parse_number_pattern(file);
      ADD_FAILURE() << file << " was accepted";
    } catch (const app::Failure& failure) {
      EXPECT_EQ(failure.exit_code(), app::kExitUsage) << file;
    }
  }
}

TEST(NumberPattern, KnowsItsOwnNames) {
  const auto pattern = parse_number_pattern("shot-%04d.png");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_TRUE(pattern->matches("shot-0000.png"));
  EXPECT_TRUE(pattern->matches("shot-12.png"));
  EXPECT_TRUE(pattern->matches("shot-123456.png"));
  EXPECT_FALSE(pattern->matches("shot-.png"));
  EXPECT_FALSE(pattern->matches("shot-12a.png"));
  EXPECT_FALSE(pattern->matches("shot-12.png.bak"));
  EXPECT_FALSE(pattern->matches("xshot-12.png"));
}

TEST(ProgressLine, SaysHowFarHowFastAndHowLong) {
  // Half done: 10 s recorded in 0.2 s of wall time: 50 times real time, 0.2 s left.
  const std::string line = progress_line(Progress{350, 700, 10.0, 0.2}, 120);
  EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
  EXPECT_NE(line.find("[" + std::string(20, '#') + std::string(20, '-') + "]"), std::string::npos) << line;
  EXPECT_NE(line.find("350/700 frames"), std::string::npos) << line;
  EXPECT_NE(line.find("10.0 s recorded"), std::string::npos) << line;
  EXPECT_NE(line.find("50x real time"), std::string::npos) << line;
  EXPECT_NE(line.find("0:00 left"), std::string::npos) << line;

  const std::string slow = progress_line(Progress{100, 400, 30.0, 20.0}, 120);
  EXPECT_NE(slow.find("1.5x real time"), std::string::npos) << slow;
  EXPECT_NE(slow.find("1:00 left"), std::string::npos) << slow;  // a quarter done in 20 s

  // A narrow terminal: the bar goes first, the line never exceeds the width.
  const std::string narrow = progress_line(Progress{350, 700, 10.0, 0.2}, 50);
  EXPECT_LE(narrow.size(), 50u);
  EXPECT_EQ(narrow.find('['), std::string::npos) << narrow;
}

}  // namespace
}  // namespace glimmora::hosts::recorder
