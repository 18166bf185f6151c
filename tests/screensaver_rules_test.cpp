// The screensaver's command line as Windows writes it, and what its stored settings turn into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "screensaver/command_line.h"
#include "screensaver/pointer_watch.h"
#include "screensaver/settings.h"

namespace glimmora::screensaver {
namespace {

// --- The command line ---------------------------------------------------------------------------------

struct CommandCase {
  std::string name;
  // The arguments alone, without the program's own name: an empty list is a start with nothing
  // after the name.
  std::vector<std::string> words;
  bool ok;
  Command command;              // when ok
  // A refused case has to fill this in: searching for an empty string succeeds at position 0, so
  // the check of the message would pass whatever the message said.
  std::string error_part = "";  // when not ok: a part of the message
};

class ScrCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ScrCommandLine, ReadsWhatWindowsSends) {
  const CommandCase& c = GetParam();
  const Parsed parsed = parse_command_line(c.words);
  // An ASSERT, because the checks below are chosen by c.ok and would compare the wrong half of the
  // result if the two disagreed. The message is printed so that an unexpected refusal explains
  // itself.
  ASSERT_EQ(parsed.ok, c.ok) << parsed.error;
  if (c.ok) {
    EXPECT_EQ(parsed.command, c.command);
    EXPECT_EQ(parsed.error, "");
  } else {
    // A search and not an equality, so a row quotes just the part that belongs to its case, such
    // as "'12x' is not a window handle".
    EXPECT_NE(parsed.error.find(c.error_part), std::string::npos) << parsed.error;
    // Every refusal says what would be right.
    EXPECT_NE(parsed.error.find("/s (full screen)"), std::string::npos) << parsed.error;
  }
}

constexpr Action kRun = Action::Run;
constexpr Action kPreview = Action::Preview;
constexpr Action kSettings = Action::Settings;

// A handle may follow as its own word or after a colon, in decimal or in hexadecimal: "0x1A2b"
// gives 6699. The limit is 64 bits, so 18446744073709551615 is accepted and the number after it
// refused. In a Command 0 means that no window was given: /c alone gives it, while /p must have a
// window and refuses both a missing one and an explicit 0. /s takes nothing at all, neither a
// colon nor a second word.
INSTANTIATE_TEST_SUITE_P(
    Scr, ScrCommandLine,
    ::testing::Values(
        CommandCase{"Nothing", {}, true, {kSettings, 0}}, CommandCase{"Run", {"/s"}, true, {kRun, 0}},
        CommandCase{"RunUpper", {"/S"}, true, {kRun, 0}}, CommandCase{"RunDash", {"-s"}, true, {kRun, 0}},
        CommandCase{"RunDashUpper", {"-S"}, true, {kRun, 0}},
        CommandCase{"PreviewTwoWords", {"/p", "1234"}, true, {kPreview, 1234}},
        CommandCase{"PreviewColon", {"/p:1234"}, true, {kPreview, 1234}},
        CommandCase{"PreviewUpperDash", {"-P", "5"}, true, {kPreview, 5}},
        CommandCase{"PreviewUpperColon", {"/P:65538"}, true, {kPreview, 65538}},
        CommandCase{"PreviewHex", {"/p", "0x1A2b"}, true, {kPreview, 0x1a2b}},
        CommandCase{"PreviewLargeHandle", {"/p", "18446744073709551615"}, true, {kPreview, ~0ULL}},
        CommandCase{"Settings", {"/c"}, true, {kSettings, 0}},
        CommandCase{"SettingsUpper", {"/C"}, true, {kSettings, 0}},
        CommandCase{"SettingsColon", {"/c:4242"}, true, {kSettings, 4242}},
        CommandCase{"SettingsDashColon", {"-C:4242"}, true, {kSettings, 4242}},
        CommandCase{"SettingsTwoWords", {"/c", "77"}, true, {kSettings, 77}},
        CommandCase{"PreviewWithoutWindow", {"/p"}, false, {}, "/p needs the window"},
        CommandCase{"PreviewEmptyColon", {"/p:"}, false, {}, "'' is not a window handle"},
        CommandCase{"PreviewZero", {"/p", "0"}, false, {}, "'0' is not a window handle"},
        CommandCase{"PreviewNotANumber", {"/p", "window"}, false, {}, "'window' is not a window handle"},
        CommandCase{"PreviewNegative", {"/p", "-5"}, false, {}, "'-5' is not a window handle"},
        CommandCase{"PreviewTrailing", {"/p", "12x"}, false, {}, "'12x' is not a window handle"},
        CommandCase{"PreviewTooLarge", {"/p", "18446744073709551616"}, false, {}, "is not a window handle"},
        CommandCase{"SettingsBadHandle", {"/c:abc"}, false, {}, "'abc' is not a window handle"},
        CommandCase{"RunWithColon", {"/s:5"}, false, {}, "unknown command line '/s:5'"},
        CommandCase{"RunWithMore", {"/s", "5"}, false, {}, "unexpected '5' after '/s'"},
        CommandCase{"PreviewWithMore", {"/p", "5", "6"}, false, {}, "unexpected '6' after '/p'"},
        CommandCase{"OtherLetter", {"/a"}, false, {}, "unknown command line '/a'"},
        CommandCase{"LongWord", {"/settings"}, false, {}, "unknown command line '/settings'"},
        CommandCase{"NoSlash", {"s"}, false, {}, "unknown command line 's'"},
        CommandCase{"SlashAlone", {"/"}, false, {}, "unknown command line '/'"},
        CommandCase{"Empty", {""}, false, {}, "unknown command line ''"},
        CommandCase{"LongOption", {"--help"}, false, {}, "unknown command line '--help'"}),
    testkit::CaseName{});

// --- The stored settings ------------------------------------------------------------------------------

StoredValue number(std::uint32_t n) {
  // The kind decides which of the two other fields counts; the unused one is left at 0 or empty.
  return {StoredValue::Kind::Number, n, ""};
}
StoredValue text(std::string s) {
  return {StoredValue::Kind::Text, 0, std::move(s)};
}
const StoredValue kMissing{};
// Its number, 0, would be a valid frame wait. The row NumbersOfAnotherKind still expects 30, which
// shows that the kind is tested before the number is used.
const StoredValue kOther{StoredValue::Kind::Other, 0, ""};

struct StoredCase {
  std::string name;
  // In the order scene frames, frame wait, scale mode, the same as in the expected Settings, so a
  // row can be read column by column.
  StoredSettings stored;
  Settings expected;
};

class ScrStoredSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(ScrStoredSettings, FallBackToTheDefaultOneByOne) {
  // settings_from works on values already read, so these rules are tested without a registry.
  EXPECT_EQ(settings_from(GetParam().stored), GetParam().expected);
}

using picture::ScaleMode;

// Scene frames run from 1 to 65535 and the frame wait from 0 to 65535; outside that the default,
// 1000 or 30, takes over. So {0, 7, "smooth"} becomes {1000, 7, Smooth}. A number stored as text
// is not converted: "500" counts as a bad value. Scale mode names match in any letter case and
// with spaces around them.
INSTANTIATE_TEST_SUITE_P(
    Scr, ScrStoredSettings,
    ::testing::Values(
        StoredCase{"NothingStored", {}, {1000, 30, ScaleMode::Sharp}},
        StoredCase{"AllGood", {number(500), number(20), text("smooth")}, {500, 20, ScaleMode::Smooth}},
        StoredCase{"Lowest", {number(1), number(0), text("nearest")}, {1, 0, ScaleMode::Nearest}},
        StoredCase{
            "Highest", {number(65535), number(65535), text("sharp")}, {65535, 65535, ScaleMode::Sharp}},
        StoredCase{
            "ScaleModeInAnyCase", {kMissing, kMissing, text("Nearest")}, {1000, 30, ScaleMode::Nearest}},
        StoredCase{
            "ScaleModeWithSpaces", {kMissing, kMissing, text(" smooth ")}, {1000, 30, ScaleMode::Smooth}},
        // Each bad value falls back alone: the good ones beside it are kept.
        StoredCase{"SceneFramesZero", {number(0), number(7), text("smooth")}, {1000, 7, ScaleMode::Smooth}},
        StoredCase{
            "SceneFramesAbove16Bits", {number(65536), number(7), kMissing}, {1000, 7, ScaleMode::Sharp}},
        StoredCase{
            "SceneFramesHuge", {number(0xFFFFFFFFu), number(7), kMissing}, {1000, 7, ScaleMode::Sharp}},
        StoredCase{"FrameWaitAbove16Bits", {number(9), number(65536), kMissing}, {9, 30, ScaleMode::Sharp}},
        StoredCase{"NumbersAsText", {text("500"), text("20"), kMissing}, {1000, 30, ScaleMode::Sharp}},
        StoredCase{"NumbersOfAnotherKind", {kOther, kOther, kMissing}, {1000, 30, ScaleMode::Sharp}},
        StoredCase{"ScaleModeAsNumber", {number(5), number(6), number(1)}, {5, 6, ScaleMode::Sharp}},
        StoredCase{"ScaleModeUnknown", {kMissing, kMissing, text("bilinear")}, {1000, 30, ScaleMode::Sharp}},
        StoredCase{"ScaleModeEmpty", {kMissing, kMissing, text("")}, {1000, 30, ScaleMode::Sharp}},
        StoredCase{"ScaleModeOfAnotherKind", {kMissing, kMissing, kOther}, {1000, 30, ScaleMode::Sharp}}),
    testkit::CaseName{});

TEST(ScrSettings, ScaleModeNamesGoBothWays) {
  for (const auto mode : {ScaleMode::Sharp, ScaleMode::Smooth, ScaleMode::Nearest}) {
    EXPECT_EQ(scale_mode_named(scale_mode_name(mode)), mode) << scale_mode_name(mode);
  }
  // One word with letters too many and one with a letter too few: a name must match whole, not by
  // its beginning.
  EXPECT_EQ(scale_mode_named("sharpest"), std::nullopt);
  EXPECT_EQ(scale_mode_named("shar"), std::nullopt);
}

// The second argument is the lowest number allowed; the highest is 65535 whatever the setting.
// That is why "0" is accepted with a lowest of 0 and refused with a lowest of 1.
TEST(ScrSettings, TypedNumbersWithinTheirRange) {
  EXPECT_EQ(typed_number("500", 1), 500);
  EXPECT_EQ(typed_number(" 42 ", 1), 42);
  EXPECT_EQ(typed_number("0", 0), 0);
  EXPECT_EQ(typed_number("65535", 1), 65535);
  EXPECT_EQ(typed_number("0", 1), std::nullopt);
  EXPECT_EQ(typed_number("65536", 0), std::nullopt);
  EXPECT_EQ(typed_number("", 0), std::nullopt);
  EXPECT_EQ(typed_number("-1", 0), std::nullopt);
  EXPECT_EQ(typed_number("1e3", 0), std::nullopt);
  // Too large for 32 bits as well as for the range: the answer must still be nullopt, neither an
  // exception nor a wrapped number.
  EXPECT_EQ(typed_number("99999999999", 0), std::nullopt);
}

// P carries the scene frames and C the frame wait. The scale mode has no word here: Nearest and
// Smooth leave no trace in the expected lists.
TEST(ScrSettings, RunWordsAreTheProgramsOwnSwitches) {
  EXPECT_EQ(program_words(Settings{}), (std::vector<std::string>{"glimmora", "P1000", "C30"}));
  EXPECT_EQ(program_words(Settings{1, 0, ScaleMode::Nearest}),
            (std::vector<std::string>{"glimmora", "P1", "C0"}));
  EXPECT_EQ(program_words(Settings{65535, 65535, ScaleMode::Smooth}),
            (std::vector<std::string>{"glimmora", "P65535", "C65535"}));
}

// --- The pointer --------------------------------------------------------------------------------------

TEST(ScrPointer, OnlyAMoveOfMoreThanAFewPixelsFromTheFirstPositionCounts) {
  PointerWatch watch;
  EXPECT_FALSE(watch.moved(500, 300));  // the first message, sent as the window appears
  EXPECT_FALSE(watch.moved(500, 300));
  // Exactly the tolerance still counts as no move. Each axis is compared by itself: this point is
  // off by the full tolerance on both, so its straight-line distance is already larger, and yet
  // the answer is false.
  EXPECT_FALSE(watch.moved(500 + PointerWatch::kTolerance, 300 - PointerWatch::kTolerance));
  EXPECT_FALSE(watch.moved(498, 302));  // jitter around the first position never adds up
  // One pixel beyond the tolerance on a single axis is enough, here to the right and in the next
  // check upwards.
  EXPECT_TRUE(watch.moved(500 + PointerWatch::kTolerance + 1, 300));
  EXPECT_TRUE(watch.moved(500, 300 - PointerWatch::kTolerance - 1));
  EXPECT_TRUE(watch.moved(520, 300));  // the end-to-end check's 20 pixels

  // A second watch, since the first one keeps (500, 300) as its starting point.
  PointerWatch far;
  // Negative coordinates are a valid first position, so they cannot be used to mean that no
  // position is known yet.
  EXPECT_FALSE(far.moved(-1900, 40));  // a monitor left of the primary one
  EXPECT_TRUE(far.moved(-1880, 40));
}

}  // namespace
}  // namespace glimmora::screensaver
