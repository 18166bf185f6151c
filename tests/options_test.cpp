// The command line: the program's own switches as the driver reads them, and the long options that
// are taken out before it does.
#include "app/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "core/GLIMMORA.h"

namespace glimmora {
namespace {

// --- atoi ------------------------------------------------------------------------------------------

struct AtoiCase {
  std::string name;
  std::string text;
  i16 expected;
};

class Atoi : public ::testing::TestWithParam<AtoiCase> {};

TEST_P(Atoi, ConvertsAndKeepsTheLow16Bits) {
  const auto* s = reinterpret_cast<const unsigned char*>(GetParam().text.c_str());
  EXPECT_EQ(atoi(s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Atoi,
    ::testing::Values(AtoiCase{"Empty", "", 0}, AtoiCase{"NoDigits", "abc", 0}, AtoiCase{"Plain", "500", 500},
                      AtoiCase{"LeadingZeros", "0020", 20}, AtoiCase{"Minus", "-1", -1},
                      AtoiCase{"Plus", "+7", 7}, AtoiCase{"LeadingWhiteSpace", "  \t\n\v\f\r12", 12},
                      AtoiCase{"StopsAtLetter", "12abc", 12}, AtoiCase{"StopsAtBlank", "1 2", 1},
                      AtoiCase{"BlankAfterSign", "- 5", 0}, AtoiCase{"TwoSigns", "+-5", 0},
                      AtoiCase{"Max16", "32767", 32767}, AtoiCase{"Max16Plus1", "32768", -32768},
                      AtoiCase{"Max16Unsigned", "65535", -1}, AtoiCase{"TwoTo16", "65536", 0},
                      AtoiCase{"Low16Bits", "70000", 4464}, AtoiCase{"Low16BitsNegative", "-70000", -4464},
                      AtoiCase{"Max32", "2147483647", -1}, AtoiCase{"Min32", "-2147483648", 0},
                      // Beyond 32 bits the result is still the low 16 bits of the number as written:
                      // 4294967301 is 2^32 + 5, 10^20 is a multiple of 65536, and
                      // 123456789012345678901234567890 leaves 2770 modulo 65536.
                      AtoiCase{"TwoTo32Plus5", "4294967301", 5},
                      AtoiCase{"TenTo20", "100000000000000000000", 0},
                      AtoiCase{"ThirtyDigits", "123456789012345678901234567890", 2770},
                      AtoiCase{"ThirtyDigitsNegative", "-123456789012345678901234567890", -2770}),
    testkit::CaseName());

// --- parse_args ----------------------------------------------------------------------------------------

struct ArgsCase {
  std::string name;
  std::vector<std::string> args;
  u16 length;
  i16 tdel;
};

class ParseArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ParseArgs, SetsLengthAndWait) {
  reset_driver();
  std::vector<std::string> words = GetParam().args;
  words.insert(words.begin(), "glimmora");
  std::vector<unsigned char*> argv;
  for (std::string& w : words) argv.push_back(reinterpret_cast<unsigned char*>(w.data()));
  parse_args(static_cast<i16>(argv.size()), argv.data());
  EXPECT_EQ(length, GetParam().length);
  EXPECT_EQ(tdel, GetParam().tdel);
}

INSTANTIATE_TEST_SUITE_P(Options, ParseArgs,
                         ::testing::Values(ArgsCase{"Defaults", {}, 1000, 30},
                                           ArgsCase{"Length", {"P500"}, 500, 30},
                                           ArgsCase{"EitherCase", {"p500", "c20"}, 500, 20},
                                           ArgsCase{"LengthNoDigits", {"P"}, 0, 30},
                                           ArgsCase{"LengthLetters", {"Pabc"}, 0, 30},
                                           ArgsCase{"WaitNoDigits", {"C"}, 1000, 0},
                                           ArgsCase{"LengthUsedUnsigned", {"P-1"}, 65535, 30},
                                           ArgsCase{"WaitNegative", {"C-1"}, 1000, -1},  // 65535 ms waits
                                           ArgsCase{"LengthLow16Bits", {"P70000"}, 4464, 30},
                                           ArgsCase{"LetterFirstOnly", {"/P500", "-P500"}, 1000, 30},
                                           ArgsCase{"LaterWins", {"P500", "P300"}, 300, 30},
                                           ArgsCase{"MixedOrder", {"C5", "P9", "c7"}, 9, 7},
                                           ArgsCase{"LengthThenWaitWord", {"PC5"}, 0, 30},  // P, then "C5"
                                           ArgsCase{"BlanksSkipped", {"P 12"}, 12, 30},
                                           ArgsCase{"OtherWordsIgnored", {"hello", "", "x5"}, 1000, 30}),
                         testkit::CaseName());

// --- The long options --------------------------------------------------------------------------------

app::Options parse(std::vector<std::string> words) {
  words.insert(words.begin(), "glimmora");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return app::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, RunOptionsAreTakenOutOfTheProgramsWords) {
  const app::Options o = parse(
      {"P20", "--headless", "--trace", "p20.jsonl", "--frames", "7", "--seed=65535", "--keys", "3:1", "c5"});
  EXPECT_EQ(o.mode, app::Mode::Headless);
  EXPECT_EQ(o.trace, "p20.jsonl");
  ASSERT_TRUE(o.frames.has_value());
  EXPECT_EQ(*o.frames, 7u);
  ASSERT_TRUE(o.seed.has_value());
  EXPECT_EQ(*o.seed, 65535);
  EXPECT_EQ(o.keys, "3:1");
  EXPECT_THAT(o.program_words, ::testing::ElementsAre("glimmora", "P20", "c5"));
  EXPECT_EQ(o.word_count, 11);
}

struct BadCase {
  std::string name;
  std::vector<std::string> words;
  std::string message_part;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, FailsWithOneMessage) {
  try {
    parse(GetParam().words);
    FAIL() << "accepted";
  } catch (const app::Failure& f) {
    EXPECT_EQ(f.exit_code(), app::kExitUsage);
    EXPECT_NE(std::string(f.what()).find(GetParam().message_part), std::string::npos) << f.what();
    EXPECT_EQ(std::string(f.what()).find('\n'), std::string::npos) << f.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLine,
    ::testing::Values(
        BadCase{"UnknownOption", {"--bogus"}, "unknown option '--bogus'"},
        BadCase{"FramesNotANumber", {"--headless", "--frames", "x"}, "--frames takes a whole number from 1"},
        BadCase{"FramesZero", {"--headless", "--frames", "0"}, "--frames"},
        BadCase{"FramesNegative", {"--headless", "--frames", "-3"}, "--frames"},
        BadCase{"FramesTooLarge", {"--headless", "--frames", "4000000001"}, "--frames"},
        BadCase{"FramesMissing", {"--headless", "--frames"}, "--frames needs a value"},
        BadCase{
            "SeedTooLarge", {"--headless", "--seed", "70000"}, "--seed takes a whole number from 0 to 65535"},
        BadCase{"SeedWithSign", {"--headless", "--seed", "+5"}, "--seed"},
        BadCase{"SeedEmpty", {"--headless", "--seed", ""}, "--seed"},
        BadCase{"TraceMissing", {"--headless", "--trace"}, "--trace needs a value"},
        BadCase{"TraceEmpty", {"--headless", "--trace", ""}, "--trace needs a FILE"},
        BadCase{"KeysEmpty", {"--headless", "--keys", ""}, "--keys needs a list"},
        BadCase{"KeysNoColon", {"--headless", "--keys", "5"}, "FRAME:KEY"},
        BadCase{"KeysNoFrame", {"--headless", "--keys", ":a"}, "FRAME:KEY"},
        BadCase{"KeysNoKey", {"--headless", "--keys", "5:"}, "FRAME:KEY"},
        BadCase{"KeysTrailingComma", {"--headless", "--keys", "5:1,"}, "FRAME:KEY"},
        BadCase{"KeysFrameNotANumber", {"--headless", "--keys", "x:1"}, "--keys"},
        BadCase{"KeysCodeTooLarge", {"--headless", "--keys", "5:256"}, "--keys"},
        BadCase{"KeysTwoLetters", {"--headless", "--keys", "5:ab"}, "--keys"},
        BadCase{"SwitchWithValue", {"--headless", "--headless=1"}, "does not take '='"},
        BadCase{"SeedWithoutRun", {"--version", "--seed", "1"}, "--seed only applies to a run"},
        // What was typed is quoted on one line, control characters escaped.
        BadCase{"ControlCharsInValue", {"--headless", "--seed", "1\n2\x1b"}, "not '1\\x0a2\\x1b'"},
        BadCase{"ControlCharsInOption", {"--bo\rgus"}, "unknown option '--bo\\x0dgus'"}),
    testkit::CaseName());

TEST(Options, KeyListForms) {
  const std::vector<app::ScheduledKey> keys =
      app::parse_keys("0:esc,5:1,5:a,9:27,12:00,13:059,14::,4000000000:x");
  const std::vector<std::pair<std::uint32_t, int>> expected = {
      {0, 27}, {5, 49}, {5, 'a'}, {9, 27}, {12, 0}, {13, 59}, {14, ':'}, {4000000000u, 'x'}};
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].frame, expected[i].first) << i;
    EXPECT_EQ(keys[i].code, expected[i].second) << i;
  }
}

TEST(Options, OtherWordsGoToTheProgram) {
  // Words that are neither long options nor switches are the program's to ignore.
  const app::Options o = parse({"-x", "--", "/P5", "P1", "-", "C"});
  EXPECT_EQ(o.mode, app::Mode::Auto);
  EXPECT_THAT(o.program_words, ::testing::ElementsAre("glimmora", "-x", "--", "/P5", "P1", "-", "C"));
  EXPECT_EQ(o.word_count, 7);
}

}  // namespace
}  // namespace glimmora
