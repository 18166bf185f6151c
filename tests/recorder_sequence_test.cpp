/*
 * Checks how numbered output names are formed and recognised, and what the progress line says.
 * parse_number_pattern has three outcomes: a pattern, no value when the name is to be used as
 * written, or app::Failure for a conversion it refuses. A pattern works in both directions: name
 * turns a number into a file name, and matches tests whether a name is one it would write.
 */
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
  // The width is a minimum: %05d pads 7 to 00007 and leaves the six digits of 123456 whole.
  const Case cases[] = {
      {"frame%d.png", "frame7.png", "frame123456.png"},
      {"out/f_%05d.png", "out/f_00007.png", "out/f_123456.png"},
      {"%03d.png", "007.png", "123456.png"},
      {"100%%_%d.png", "100%_7.png", "100%_123456.png"},
      {"a%%b%%%02d.png", "a%b%07.png", "a%b%123456.png"},
      // The folder part is never a pattern: taken as written.
      {"50%/d%d/f%d.png", "50%/d%d/f7.png", "50%/d%d/f123456.png"},
  };
  for (const Case& c : cases) {
    const auto pattern = parse_number_pattern(c.file);
    ASSERT_TRUE(pattern.has_value()) << c.file;
    EXPECT_EQ(pattern->name(7), c.name_of_7);
    EXPECT_EQ(pattern->name(123456), c.name_of_123456);
  }
}

TEST(NumberPattern, NamesWithoutAnIntegerConversionAreTakenAsWritten) {
  // A lone percent sign or another conversion is no error here, so a name such as 100%.gif stays
  // usable. In %%d the first two characters are an escaped percent sign, which leaves a plain d.
  for (const char* file : {"plain.png", "100%.gif", "pct%%.gif", "%s.png", "%n.png", "%.png", "a%",
                           "50%-off.png", "50% done.png", "50%-done.png", "%x.png", "%ld.png", "%-3d.png",
                           "%1$d.png", "dir%d/x.png", "%%d.png"}) {
    EXPECT_FALSE(parse_number_pattern(file).has_value()) << file;
  }
}

TEST(NumberPattern, RefusesIntegerConversionsItCannotFollow) {
  // Refused are a second conversion, a width without a leading zero, %00d, and two-digit widths
  // such as %012d. A stray percent sign beside a valid %d is refused too, though without one it
  // passes as text.
  for (const char* file :
       {"%d%d.png", "%5d.png", "%00d.png", "%012d.png", "%10d.png", "x%5d.gif", "%d%05d.png",
        // In a numbered name a percent sign is written %%.
        "100%-%d.png", "%d%.png"}) {
    try {
      parse_number_pattern(file);
      // ADD_FAILURE does not leave the test, so the remaining names are still tried.
      ADD_FAILURE() << file << " was accepted";
    } catch (const app::Failure& failure) {
      EXPECT_EQ(failure.exit_code(), app::kExitUsage) << file;
      EXPECT_NE(std::string(failure.what()).find("%d or %0Nd"), std::string::npos) << failure.what();
    }
  }
}

TEST(NumberPattern, KnowsItsOwnNamesAndOnlyThose) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A name matches when its number, written by the pattern, gives the same text: shot-00012.png
  // reads as 12, which %04d writes as 0012. The largest number accepted is 18446744073709551615,
  // or 2^64 - 1.
  const Case cases[] = {
      {"shot-%04d.png", "shot-0000.png", true},
      {"shot-%04d.png", "shot-0012.png", true},
      {"shot-%04d.png", "shot-123456.png", true},
      {"shot-%04d.png", "shot-12.png", false},     // %04d never writes fewer than four digits
      {"shot-%04d.png", "shot-00012.png", false},  // nor more than needed with a leading zero
      {"shot-%04d.png", "shot-.png", false},
      {"shot-%04d.png", "shot-12a.png", false},
      {"shot-%04d.png", "shot-0012.png.bak", false},
      {"shot-%04d.png", "xshot-0012.png", false},
      {"f%d.png", "f0.png", true},
      {"f%d.png", "f10.png", true},
      {"f%d.png", "f01.png", false},
      {"f%d.png", "f18446744073709551615.png", true},
      {"f%d.png", "f18446744073709551616.png", false},  // beyond the numbers it counts
      {"%d", "7", true},
      {"%d", ".7", false},
  };
  for (const Case& c : cases) {
    const auto pattern = parse_number_pattern(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(ProgressLine, SaysHowFarHowFastAndHowLong) {
  // Half done: 10 s recorded in 0.2 s of wall time: 50 times real time, 0.2 s left.
  const std::string line = progress_line(Progress{350, 700, 10.0, 0.2}, 120);
  EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
  EXPECT_NE(line.find("[" + std::string(20, '#') + std::string(20, '-') + "]"), std::string::npos) << line;
  EXPECT_NE(line.find("350/700 frames"), std::string::npos) << line;
  EXPECT_NE(line.find("10.0 s recorded"), std::string::npos) << line;
  EXPECT_NE(line.find("50x real time"), std::string::npos) << line;
  // The 0.2 s left shows as 0:00, since the field has minutes and seconds but no fraction.
  EXPECT_NE(line.find("0:00 left"), std::string::npos) << line;

  // Speed is 30.0 / 20.0 = 1.5; the 300 frames still to do, at 100 per 20 s, take another 60 s.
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
