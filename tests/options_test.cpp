// The command line: the program's own switches as the driver reads them, and the long options that
// are taken out before it does.
#include "app/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/host_list.h"
#include "case_name.h"
#include "core/GLIMMORA.h"
#include "hosts/export/descriptor.h"
#include "hosts/guest/descriptor.h"
#include "hosts/recorder/descriptor.h"
#include "hosts/report/descriptor.h"
#include "hosts/terminal/descriptor.h"
#include "hosts/window/descriptor.h"

namespace glimmora {
namespace {

// --- atoi ------------------------------------------------------------------------------------------

struct AtoiCase {
  std::string name;
  std::string text;
  // Signed, so bit 15 of the result counts as the sign: 32768 is expected as -32768 and 65535 as
  // -1.
  i16 expected;
};

class Atoi : public ::testing::TestWithParam<AtoiCase> {};

TEST_P(Atoi, ConvertsAndKeepsTheLow16Bits) {
  // The text belongs to the test's parameter, which outlives the call, and c_str() ends it with a
  // zero byte for atoi to stop at.
  const auto* s = reinterpret_cast<const unsigned char*>(GetParam().text.c_str());
  // The unsigned char pointer selects the program's own atoi. The C library's function takes const
  // char* and would not accept this argument.
  EXPECT_EQ(atoi(s), GetParam().expected);
}

// The expected values follow from keeping 16 bits: 70000 - 65536 is 4464, 2147483647 is 0x7fffffff
// whose low half 0xffff reads as -1, and -2147483648 is 0x80000000 whose low half is 0. Leading
// white space and one sign are skipped; a blank or a second sign after that ends the number before
// it has a digit, which gives 0.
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
  // Unsigned where atoi's result is signed, so "P-1" gives 65535 here, while the same digits after
  // C stay -1 in tdel.
  u16 length;
  i16 tdel;
};

class ParseArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ParseArgs, SetsLengthAndWait) {
  // parse_args writes the globals length and tdel and leaves alone what no word mentions. Without
  // the reset, a case that expects the defaults 1000 and 30 would see what the case before it
  // left.
  reset_driver();
  // A copy, because argv needs writable characters and the parameter is const.
  std::vector<std::string> words = GetParam().args;
  // Has to come before the pointers are taken: inserting at the front moves the strings, and
  // pointers gathered earlier would no longer be valid.
  words.insert(words.begin(), "glimmora");
  std::vector<unsigned char*> argv;
  for (std::string& w : words) argv.push_back(reinterpret_cast<unsigned char*>(w.data()));
  // The array has no null entry at its end, so the count is the sole limit, and it includes the
  // program's name.
  parse_args(static_cast<i16>(argv.size()), argv.data());
  EXPECT_EQ(length, GetParam().length);
  EXPECT_EQ(tdel, GetParam().tdel);
}

// Words are read from left to right and a later one overwrites an earlier one: in MixedOrder, C5
// sets the wait to 5, P9 the length to 9, and c7 replaces the wait, leaving 9 and 7. Just the
// first character picks the switch, so "/P500" and "-P500" change nothing. A switch without digits
// still counts and stores 0.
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
  // Puts the program's name in front, as main would receive it, so word counts in these tests are
  // one above the words written. The insertion must precede the c_str() calls, and those pointers
  // are good just until this function returns.
  words.insert(words.begin(), "glimmora");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return app::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, RunOptionsAreTakenOutOfTheProgramsWords) {
  const app::Options o = parse(
      {"P20", "--headless", "--trace", "p20.jsonl", "--frames", "7", "--seed=65535", "--keys", "3:1", "c5"});
  EXPECT_EQ(o.mode, app::Mode::named("headless"));
  EXPECT_EQ(o.trace, "p20.jsonl");
  ASSERT_TRUE(o.frames.has_value());
  EXPECT_EQ(*o.frames, 7u);
  ASSERT_TRUE(o.seed.has_value());
  // 65535 is the largest seed accepted; the SeedTooLarge case covers a value beyond it.
  EXPECT_EQ(*o.seed, 65535);
  EXPECT_EQ(o.keys, "3:1");
  // What is left keeps its order and spelling: "c5" stays in lower case, since parse_args accepts
  // either case.
  EXPECT_THAT(o.program_words, ::testing::ElementsAre("glimmora", "P20", "c5"));
  // Ten words and the program's name. "--seed=65535" is one word, while "--frames" and "7" are
  // two, so the way a value is attached changes the count.
  EXPECT_EQ(o.word_count, 11);
}

struct BadCase {
  std::string name;
  std::vector<std::string> words;
  // A fragment to look for, not the whole message. The CommandLine cases further down compare
  // messages in full.
  std::string message_part;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

// Covers errors found in a single word and errors between words alike: both have to reach the
// caller as an app::Failure. Another exception type would not be caught here and would fail the
// test.
TEST_P(BadCommandLine, FailsWithOneMessage) {
  try {
    parse(GetParam().words);
    // FAIL() records the failure and returns from the test, so an accepted command line never
    // reaches the handler's checks.
    FAIL() << "accepted";
  } catch (const app::Failure& f) {
    EXPECT_EQ(f.exit_code(), app::kExitUsage);
    EXPECT_NE(std::string(f.what()).find(GetParam().message_part), std::string::npos) << f.what();
    // The message has to stay on one line even if the typed word held a line break, which is why
    // control characters are shown as escapes.
    EXPECT_EQ(std::string(f.what()).find('\n'), std::string::npos) << f.what();
  }
}

// Missing and empty values are different faults: "--trace" as the last word "needs a value", while
// "--trace" with an empty word has one and "needs a FILE". The range cases sit next to the limit
// where they can: 4000000001 is one above the largest frame count, and 256 is one above the
// largest key code. A sign is refused even on a number that would be in range, as in "+5".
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

TEST(Options, ScreensaverOptionsAreNotTheProgramsWordsButCountAsWords) {
  // As frontends pass them: taken out of the program's words (it ignored them anyway: they start with
  // neither P nor C), yet counted in the exit status like every other word.
  const app::Options o = parse({"-root", "P20", "-window-id", "0x10", "--scale-mode", "smooth"});
  EXPECT_EQ(o.mode, app::Mode::named("guest"));
  // host<T>() picks a host's own settings by their type, so they need no field in Options itself.
  EXPECT_TRUE(o.host<hosts::guest::Config>().root);
  EXPECT_EQ(o.host<hosts::guest::Config>().window, 16u);
  EXPECT_THAT(o.program_words, ::testing::ElementsAre("glimmora", "P20"));
  // Six words and the program's name. The five that were taken out still count, although
  // program_words has just two entries left.
  EXPECT_EQ(o.word_count, 7);
}

TEST(Options, KeyListForms) {
  // A single character after the colon is the key itself, so "5:1" is the digit '1' with code 49.
  // Two or more digits are a decimal code, so "9:27" is 27, "12:00" is 0 and "13:059" is 59. The
  // item divides at its first colon, which lets "14::" mean the colon key. Two keys on frame 5 are
  // both kept, in the order written.
  const std::vector<app::ScheduledKey> keys =
      app::parse_keys("0:esc,5:1,5:a,9:27,12:00,13:059,14::,4000000000:x");
  const std::vector<std::pair<std::uint32_t, int>> expected = {
      {0, 27}, {5, 49}, {5, 'a'}, {9, 27}, {12, 0}, {13, 59}, {14, ':'}, {4000000000u, 'x'}};
  // Stops the test on a length mismatch, since the loop below would otherwise index past the end
  // of the shorter expected list.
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
  // A bare "--" has no name and is passed on like any other word. "--=x" is different: it has an
  // equals sign, so it is refused as the unknown option '--'.
  EXPECT_THAT(o.program_words, ::testing::ElementsAre("glimmora", "-x", "--", "/P5", "P1", "-", "C"));
  EXPECT_EQ(o.word_count, 7);
}

// --- Whole command lines: what each gives, or the exact message it fails with -------------------------

// The Options a command line gives, written out: the mode (a host by its name), then every field that
// is not at its default.
std::string describe(const app::Options& o) {
  // The order of the fields is fixed here, not taken from the command line, so expected strings
  // have to follow this function: with --seed typed before --keys, the result still has keys
  // first. A new option needs a line here, or the cases cannot see that it was set.
  std::ostringstream s;
  // A mode that names a host carries its position in host_list(), which is how the name is found
  // again. The other modes have no position and are spelled out below.
  if (const auto host = o.mode.host_index()) {
    s << app::host_list()[*host].descriptor->name;
  } else {
    s << (o.mode == app::Mode::Help ? "help" : o.mode == app::Mode::Version ? "version" : "auto");
  }
  // The settings of each host are read whatever the mode is, so a value that landed in the wrong
  // host's settings shows up in the result.
  const auto& scene_export = o.host<hosts::scene_export::Config>();
  // Scene 0 is a valid choice as well as the default, so the file name is what reveals it:
  // "--export-scene 0 t.pgm" gives "scene=0 file=t.pgm".
  if (scene_export.scene != 0 || !scene_export.file.empty())
    s << " scene=" << scene_export.scene << " file=" << scene_export.file;
  if (o.frames) s << " frames=" << *o.frames;
  if (!o.keys.empty()) s << " keys=" << o.keys;
  // Tests whether a seed was given, not its value, so --seed 0 is written out and differs from no
  // seed.
  if (o.seed) s << " seed=" << *o.seed;
  if (!o.trace.empty()) s << " trace=" << o.trace;
  const auto& window = o.host<hosts::window::Config>();
  if (window.windowed) s << " windowed";
  // Monitor 0 has to differ from no monitor chosen, so the kind is tested and not the number. The
  // default kind writes nothing.
  if (window.monitor.kind == hosts::window::Monitor::Kind::Number) s << " monitor=" << window.monitor.number;
  if (window.monitor.kind == hosts::window::Monitor::Kind::All) s << " monitor=all";
  const auto& guest = o.host<hosts::guest::Config>();
  if (guest.root) s << " root";
  // Written in decimal however it was typed: 0x2a00003 comes out as 44040195 and 0XfF as 255.
  if (guest.window) s << " window-id=" << *guest.window;
  // Sharp is the default and writes nothing, so "--scale-mode sharp" cannot be told from leaving
  // the option out.
  if (o.scale_mode != app::ScaleMode::Sharp)
    s << " scale-mode=" << (o.scale_mode == app::ScaleMode::Smooth ? "smooth" : "nearest");
  using hosts::term::ColourMode;
  const ColourMode colours = o.host<hosts::term::Config>().colours;
  if (colours != ColourMode::Auto)
    s << " colors=" << (colours == ColourMode::TrueColour ? "truecolor" : "256");
  const auto& recorder = o.host<hosts::recorder::Config>();
  if (!recorder.file.empty()) s << " record=" << recorder.file;
  // The stream's default format has six significant digits, so 0.5 stays "0.5" but 1e6 comes out
  // as "1e+06", which is what the expected strings contain.
  if (o.seconds) s << " seconds=" << *o.seconds;
  if (recorder.fps) s << " fps=" << *recorder.fps;
  if (recorder.size) s << " size=" << recorder.size->width << "x" << recorder.size->height;
  if (recorder.scale) s << " scale=" << *recorder.scale;
  if (o.force) s << " force";
  // The same label as the exported scene above, but the two do not meet: --scene is refused
  // together with --export-scene.
  if (o.scene) s << " scene=" << *o.scene;
  if (o.stay) s << " stay";
  if (o.quiet) s << " quiet";
  if (guest.banner) s << " banner";
  // An optional value, so an explicit start of 0 is written as "start=0".
  if (recorder.start) s << " start=" << *recorder.start;
  if (o.gentle) s << " gentle";
  if (o.host<hosts::report::Config>().json) s << " json";
  // Starts at 1 to leave out the program's name. The first word gets the label and the rest a
  // comma, so no label appears when nothing is left for the program.
  for (std::size_t i = 1; i < o.program_words.size(); ++i)
    s << (i == 1 ? " words=" : ",") << o.program_words[i];
  return s.str();
}

struct CommandLineCase {
  // Without the program's name, which parse() adds. The cases carry no name of their own, so
  // GoogleTest numbers them.
  std::vector<std::string> words;
  std::string result;  // describe() of the Options, or "error: " and the message before the help hint
};

// GoogleTest finds this function by the type of its argument and uses it to show a failing case.
// The brackets make empty words and blanks inside a word visible.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << "glimmora";
  for (const std::string& w : c.words) *os << " [" << w << "]";
}

// Shared by several tables of cases, each registered under its own prefix, so a group can be added
// without another test body.
class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Success and failure both become one string, so a single comparison at the end covers them. A
// command line that is accepted where an error was expected shows its parsed options in the
// failure output.
TEST_P(CommandLine, GivesTheseOptionsOrThisMessage) {
  std::string result;
  try {
    result = describe(parse(GetParam().words));
  } catch (const app::Failure& f) {
    EXPECT_EQ(f.exit_code(), app::kExitUsage);
    const std::string message = f.what();
    const std::string hint = " (see 'glimmora --help')";
    // Each message has to end with the pointer to --help. The check is an ASSERT because the
    // subtraction below would wrap around on a message shorter than the hint.
    ASSERT_TRUE(message.ends_with(hint)) << message;
    // The hint is cut off so that the tables hold just the part that differs from case to case.
    result = "error: " + message.substr(0, message.size() - hint.size());
  }
  EXPECT_EQ(result, GetParam().result);
}

// Repeating an option is allowed when the mode stays the same, as with --help twice, and a
// repeated option replaces all its values: the second --export-scene changes both scene and file.
// Some options pick a mode and some do not, so "--windowed" gives the window while "--monitor all"
// alone leaves auto. The x in a size and the 0x of a window id may be in either case. Several
// values sit on their upper limit: 240 for fps, 24 for scale, 7680x4320 for size and 4294967295
// for a window id.
INSTANTIATE_TEST_SUITE_P(
    Accepted, CommandLine,
    ::testing::Values(
        CommandLineCase{{}, "auto"},  //
        CommandLineCase{{"--help", "P500", "c20", "--help"}, "help words=P500,c20"},
        CommandLineCase{{"--version", "--", "-x"}, "version words=--,-x"},
        CommandLineCase{{"--headless", "--frames=3", "--seed=7", "--keys=1:1,2:esc", "--trace", "t.jsonl"},
                        "headless frames=3 keys=1:1,2:esc seed=7 trace=t.jsonl"},
        CommandLineCase{{"--trace", "t.jsonl", "--force", "--terminal"}, "terminal trace=t.jsonl force"},
        // The run options and the window's and terminal's own may come with no mode: the run goes to
        // the window or the terminal.
        CommandLineCase{{"--frames", "4000000000", "--seed", "0", "--scale-mode=smooth", "--colors=256"},
                        "auto frames=4000000000 seed=0 scale-mode=smooth colors=256"},
        CommandLineCase{{"--windowed", "--scale-mode", "nearest", "--windowed"},
                        "window windowed scale-mode=nearest"},
        CommandLineCase{{"--terminal", "--colors", "truecolor"}, "terminal colors=truecolor"},
        CommandLineCase{
            {"--record", "out.mp4", "--seconds", "0.5", "--fps", "240", "--size", "1280X960", "--force"},
            "recorder record=out.mp4 seconds=0.5 fps=240 size=1280x960 force"},
        // Options before the mode they belong to; the largest values.
        CommandLineCase{{"--force", "--scale=24", "--record=x.gif", "--seconds", "1e6"},
                        "recorder record=x.gif seconds=1e+06 scale=24 force"},
        CommandLineCase{{"--record", "x", "--frames", "1", "--size", "7680x4320"},
                        "recorder frames=1 record=x size=7680x4320"},
        CommandLineCase{{"--export-scene", "27", "s.png", "--export-scene", "0", "t.pgm"},
                        "export scene=0 file=t.pgm"},
        // The monitor: a number, or all of them; the last one given counts.
        CommandLineCase{{"--monitor", "all"}, "auto monitor=all"},
        CommandLineCase{{"--windowed", "--monitor=63", "P5"}, "window windowed monitor=63 words=P5"},
        CommandLineCase{{"--monitor", "all", "--monitor", "0"}, "auto monitor=0"},
        // The options of a screensaver's display hack, with two dashes or one; a window id in hex or
        // decimal. With one dash, only these: other such words stay the program's.
        CommandLineCase{{"--root"}, "guest root"},
        CommandLineCase{{"-root", "P20", "-x", "-monitor"}, "guest root words=P20,-x,-monitor"},
        CommandLineCase{{"-window-id", "0x2a00003", "--scale-mode", "nearest"},
                        "guest window-id=44040195 scale-mode=nearest"},
        CommandLineCase{{"--window-id=0XfF", "-root"}, "guest root window-id=255"},
        CommandLineCase{{"-window-id=4294967295", "--frames", "9"}, "guest frames=9 window-id=4294967295"},
        // Gentle colours for any run; the flash report for a length, as a table or JSON.
        CommandLineCase{{"--gentle", "P20"}, "auto gentle words=P20"},
        CommandLineCase{{"--record", "x.gif", "--seconds", "2", "--gentle"},
                        "recorder record=x.gif seconds=2 gentle"},
        CommandLineCase{{"--json", "--flash-report", "--seconds", "60", "--gentle", "--seed", "3", "C0"},
                        "report seed=3 seconds=60 gentle json words=C0"},
        CommandLineCase{{"--flash-report", "--frames", "700", "--keys", "9:1"},
                        "report frames=700 keys=9:1"}));

// A size without an x is quoted whole, but once it divides, each side is checked alone: "100x4321"
// passes its width and fails with '4321' against 4320, and "x" fails on its empty width first. A
// window id ends at 32 bits, so 0x100000000 is one too many, and "2a00003" without 0x is read as
// decimal and stops at the a. Messages repeat the option with the dashes it was typed with. An
// equals sign is refused on an option without a value even when nothing follows it.
INSTANTIATE_TEST_SUITE_P(
    BadWords, CommandLine,
    ::testing::Values(
        CommandLineCase{{"--bogus=3"}, "error: unknown option '--bogus'"},
        CommandLineCase{{"--=x"}, "error: unknown option '--'"},
        CommandLineCase{{"---x"}, "error: unknown option '---x'"},
        CommandLineCase{{"--Help"}, "error: unknown option '--Help'"},
        CommandLineCase{{"--help=1"}, "error: option --help does not take '=' with a value"},
        CommandLineCase{{"--version="}, "error: option --version does not take '=' with a value"},
        CommandLineCase{{"--export-scene=3", "f.png"},
                        "error: option --export-scene does not take '=' with a value"},
        CommandLineCase{{"--export-scene", "3"}, "error: option --export-scene needs 2 values"},
        CommandLineCase{{"--colors"}, "error: option --colors needs a value"},
        CommandLineCase{{"--record"}, "error: option --record needs a value"},
        CommandLineCase{{"--frames="},
                        "error: option --frames takes a whole number from 1 to 4000000000, not ''"},
        CommandLineCase{{"--export-scene", "28", "f.png"},
                        "error: option --export-scene takes a whole number from 0 to 27, not '28'"},
        CommandLineCase{{"--export-scene", "3", ""},
                        "error: option --export-scene needs a FILE ending in .pgm or .png"},
        CommandLineCase{{"--record", ""}, "error: option --record needs a FILE"},
        CommandLineCase{{"--windowed", "--scale-mode", "bogus"},
                        "error: option --scale-mode takes sharp, smooth or nearest, not 'bogus'"},
        CommandLineCase{{"--terminal", "--colors", "16"},
                        "error: option --colors takes truecolor or 256, not '16'"},
        CommandLineCase{{"--record", "x", "--seconds", "nan"},
                        "error: option --seconds takes a number of seconds above 0, not 'nan'"},
        CommandLineCase{{"--record", "x", "--seconds", "1e7"},
                        "error: option --seconds takes a number of seconds above 0, not '1e7'"},
        CommandLineCase{{"--record", "x", "--size", "1280"},
                        "error: option --size takes WIDTHxHEIGHT, such as 1280x960, not '1280'"},
        CommandLineCase{{"--record", "x", "--size", "100x4321"},
                        "error: option --size takes a whole number from 16 to 4320, not '4321'"},
        CommandLineCase{{"--record", "x", "--size", "x"},
                        "error: option --size takes a whole number from 16 to 7680, not ''"},
        CommandLineCase{{"--record", "x", "--fps", "241"},
                        "error: option --fps takes a whole number from 1 to 240, not '241'"},
        CommandLineCase{{"--record", "x", "--scale", "0"},
                        "error: option --scale takes a whole number from 1 to 24, not '0'"},
        CommandLineCase{{"--monitor", "-1"},
                        "error: option --monitor takes a monitor number from 0 to 63 or all, not '-1'"},
        CommandLineCase{{"--monitor", "64"},
                        "error: option --monitor takes a monitor number from 0 to 63 or all, not '64'"},
        CommandLineCase{{"--monitor", "All"},
                        "error: option --monitor takes a monitor number from 0 to 63 or all, not 'All'"},
        CommandLineCase{{"--monitor="},
                        "error: option --monitor takes a monitor number from 0 to 63 or all, not ''"},
        CommandLineCase{
            {"--window-id", "0"},
            "error: option --window-id takes a window id, hexadecimal with 0x or decimal, not '0'"},
        CommandLineCase{
            {"-window-id", "0x"},
            "error: option -window-id takes a window id, hexadecimal with 0x or decimal, not '0x'"},
        CommandLineCase{
            {"-window-id", "0x100000000"},
            "error: option -window-id takes a window id, hexadecimal with 0x or decimal, not '0x100000000'"},
        CommandLineCase{
            {"--window-id", "2a00003"},
            "error: option --window-id takes a window id, hexadecimal with 0x or decimal, not '2a00003'"},
        CommandLineCase{
            {"--window-id", "+12"},
            "error: option --window-id takes a window id, hexadecimal with 0x or decimal, not '+12'"},
        CommandLineCase{{"-window-id"}, "error: option -window-id needs a value"},
        CommandLineCase{{"-root=1"}, "error: option -root does not take '=' with a value"}));

// Which message a command line with several faults gets: the words are read in order, each option's
// mode and values checked as it comes; then options given for another mode are refused; then the
// recording's length and size.
INSTANTIATE_TEST_SUITE_P(
    OrderOfChecks, CommandLine,
    ::testing::Values(
        CommandLineCase{{"--help", "--version"},
                        "error: option --version cannot be combined with the other mode given"},
        CommandLineCase{{"--headless", "--export-scene", "99", "f.png"},
                        "error: option --export-scene cannot be combined with the other mode given"},
        CommandLineCase{{"--record", "x.gif", "--seconds", "0", "--headless"},
                        "error: option --seconds takes a number of seconds above 0, not '0'"},
        CommandLineCase{{"--version", "--keys", "x"},
                        "error: option --keys takes FRAME:KEY items separated by commas, not 'x'"},
        CommandLineCase{{"--version", "--frames", "4000000000"},
                        "error: option --frames only applies to a run of the program"},
        CommandLineCase{{"--export-scene", "3", "f.png", "--fps", "5"},
                        "error: option --fps only applies to --record"},
        CommandLineCase{
            {"--force"},
            "error: option --force replaces an existing output file: give it with --record FILE or "
            "--trace FILE"},
        CommandLineCase{{"--export-scene", "3", "f.png", "--force"},
                        "error: option --force only applies to a run of the program"},
        CommandLineCase{
            {"--headless", "--scale-mode", "sharp"},
            "error: option --scale-mode only applies to the window (--windowed) or a screensaver's "
            "window (--root, --window-id)"},
        CommandLineCase{{"-root", "--windowed"},
                        "error: option --windowed cannot be combined with the other mode given"},
        CommandLineCase{{"--terminal", "-window-id", "9"},
                        "error: option -window-id cannot be combined with the other mode given"},
        CommandLineCase{{"-root", "--monitor", "1"},
                        "error: option --monitor only applies to the window (--windowed)"},
        CommandLineCase{{"--record", "x.gif", "--colors", "256"},
                        "error: option --colors only applies to the terminal (--terminal)"},
        // Of several misplaced options, one for any run is named before one of a single mode, then
        // the one --help lists first, whatever the order they were given in.
        CommandLineCase{{"--version", "--fps", "5", "--frames", "3"},
                        "error: option --frames only applies to a run of the program"},
        CommandLineCase{{"--help", "--trace", "t", "--keys", "1:1"},
                        "error: option --keys only applies to a run of the program"},
        CommandLineCase{
            {"--help", "--colors", "256", "--scale-mode", "sharp"},
            "error: option --scale-mode only applies to the window (--windowed) or a screensaver's "
            "window (--root, --window-id)"},
        CommandLineCase{{"--help", "--force", "--colors", "256", "--scale-mode", "sharp"},
                        "error: option --force only applies to a run of the program"},
        CommandLineCase{{"--windowed", "--size", "100x100", "--colors", "256"},
                        "error: option --colors only applies to the terminal (--terminal)"},
        CommandLineCase{{"--record", "x.gif"},
                        "error: --record needs the length of the recording: --seconds S or --frames N"},
        CommandLineCase{{"--record", "x.gif", "--size", "100x100", "--scale", "2"},
                        "error: --record needs the length of the recording: --seconds S or --frames N"},
        CommandLineCase{{"--record=x.gif", "--seconds=1", "--frames=2"},
                        "error: give either --seconds or --frames for --record, not both"},
        CommandLineCase{{"--record", "x.gif", "--frames", "3", "--size", "1280x960", "--scale", "2"},
                        "error: give either --size or --scale, not both"},
        CommandLineCase{{"--flash-report"},
                        "error: --flash-report needs the length of the run: --seconds S or --frames N"},
        CommandLineCase{{"--flash-report", "--seconds", "1", "--frames", "2"},
                        "error: give either --seconds or --frames for --flash-report, not both"},
        CommandLineCase{{"--headless", "--json"}, "error: option --json only applies to --flash-report"},
        CommandLineCase{{"--headless", "--seconds", "3"},
                        "error: option --seconds only applies to --record or --flash-report"},
        CommandLineCase{{"--flash-report", "--record", "x.gif", "--seconds", "1"},
                        "error: option --record cannot be combined with the other mode given"},
        CommandLineCase{{"--export-scene", "1", "x.png", "--gentle"},
                        "error: option --gentle only applies to a run of the program"}));

// --- The table of long options, and the help made from it ----------------------------------------------

TEST(Options, TableRowsAreComplete) {
  // Names collects the options seen so far to catch a second declaration; sections records each
  // heading when it first appears.
  std::set<std::string_view> names;
  std::vector<std::string_view> sections;
  for (const app::OptionEntry& entry : app::option_table()) {
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(names.insert(entry.name).second) << "declared twice";
    EXPECT_FALSE(entry.name.empty());
    EXPECT_FALSE(entry.name.starts_with("-"));
    // A name with an equals sign could not be typed, because the parser takes what follows the
    // sign as the value.
    EXPECT_EQ(entry.name.find('='), std::string_view::npos);
    EXPECT_FALSE(entry.help.empty());
    EXPECT_GT(entry.modes.size(), 0);
    // An option with values stores them; one without stores something or at least selects a mode.
    if (entry.value_count() > 0 || !entry.selects) {
      // So apply may be null in one kind of row: an option that takes no value and does its whole
      // work by selecting a mode.
      EXPECT_NE(entry.apply, nullptr);
    }
    // An option taken with one dash says so in its help.
    if (entry.single_dash) {
      // The help text is written by hand while the flag drives the parser, so this check keeps the
      // two in step: a row named root needs "also -root" in its help.
      EXPECT_NE(entry.help.find("also -" + std::string(entry.name)), std::string_view::npos);
    }
    // A mode-selecting option belongs to its own mode only.
    if (entry.selects) {
      // If such an option listed a second mode, it would be allowed in a mode that it had just
      // replaced by its own.
      EXPECT_EQ(entry.modes, app::Modes{*entry.selects});
    }
    // The options of a section are listed together.
    if (sections.empty() || sections.back() != entry.section) {
      // Runs when the section changes, and the new one must not have been seen before. Sections in
      // the order A, A, B pass; A, B, A fail at the third step, where the help would need the same
      // heading twice.
      EXPECT_EQ(std::count(sections.begin(), sections.end(), entry.section), 0) << "section split";
      sections.push_back(entry.section);
    }
  }
  // The first row has no line before it to join.
  EXPECT_FALSE(app::option_table().front().help_joins_previous);
}

TEST(Options, HelpListsEveryOptionWithItsValuesInTableOrder) {
  const std::string help = app::usage_text();
  constexpr std::size_t kColumn = 21;  // where the help of an option starts
  const auto table = app::option_table();
  // The place reached in the help. It just moves forward, so an option printed ahead of its table
  // order is not found and the test fails.
  std::size_t at = 0;
  std::string_view section;
  for (std::size_t row = 0; row < table.size(); ++row) {
    const app::OptionEntry& entry = table[row];
    SCOPED_TRACE(entry.name);
    if (entry.section != section) {
      section = entry.section;
      // The search takes in the blank line before the heading, so a heading that runs on from the
      // text above fails too.
      at = help.find("\n\n" + std::string(section) + ":\n", at);
      ASSERT_NE(at, std::string::npos) << "no heading " << section;
    }
    // An option either begins its own line, indented by two blanks, or continues the line of the
    // one before it after a semicolon.
    const std::string lead = entry.help_joins_previous ? "; " : "\n  ";
    std::string synopsis = "--" + std::string(entry.name);
    for (std::string_view value : entry.values) {
      // An entry's values can include empty slots, which have no place in the synopsis.
      if (!value.empty()) synopsis += " " + std::string(value);
    }
    // The blank at the end keeps a synopsis from matching the beginning of a longer one.
    at = help.find(lead + synopsis + " ", at);
    ASSERT_NE(at, std::string::npos) << "not listed";
    // For an option on its own line this finds the line break that opens the match; for one that
    // joins the previous option it goes back to the start of the shared line.
    const std::size_t line_start = help.rfind('\n', at + 1) + 1;
    const std::size_t synopsis_end = at + lead.size() + synopsis.size();
    const std::size_t text = help.find_first_not_of(' ', synopsis_end);
    // Its help starts at the column when the option leaves room for two blanks, else three blanks on.
    if (!entry.help_joins_previous && synopsis_end - line_start + 2 <= kColumn) {
      // A synopsis that ends 19 characters into the line still fits, since 19 + 2 is 21. A short
      // one such as "  --stay" ends at 8 and is padded with 13 blanks.
      EXPECT_EQ(text - line_start, kColumn);
    } else {
      // At 20 characters the two blanks no longer fit, so the text begins three further on, at 23,
      // past the column. Options that share a line use the same gap.
      EXPECT_EQ(text - synopsis_end, 3u);
    }
    // Then the help itself, its later lines starting at the column, up to the end of the line or the
    // option that shares it.
    std::string expected;
    // The table holds bare line breaks. The indentation is added when the help is made, so
    // changing the column means no edits to the texts in the table.
    for (const char c : entry.help)
      expected += c == '\n' ? "\n" + std::string(kColumn, ' ') : std::string(1, c);
    // The closing character is part of the comparison, so help that has extra text behind it
    // fails. It is a semicolon when the next row continues the line.
    expected += row + 1 < table.size() && table[row + 1].help_joins_previous ? ";" : "\n";
    EXPECT_EQ(help.substr(text, expected.size()), expected);
    // Continues from the start of this text and not its end, because the semicolon that leads to a
    // joined option comes right behind the text.
    at = text;
  }
  // The help tells about the things the table does not hold.
  for (const char* line :
       {"Usage: glimmora [OPTIONS] [Pn] [Cn]\n",
        "\n  Pn                 frames from one scene choice to the next (default 1000)\n",
        "\n  Cn                 wait after each frame in milliseconds (default 30)\n",
        "\nKeys: Escape ends the program, 1 moves to the next scene (it is drawn first: it shows 5 to 6\n"
        "seconds later at C30), Space pauses and resumes (the window and the terminal; any other key\n"}) {
    // These are compared with their line breaks and exact blanks, so a change in layout fails as
    // well as a change in wording.
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  for (const char* words :
       {"(1 for a plain 'glimmora')", "modulo 256", "--record and\n--export-scene exit with 0",
        "74 write\nfailed", "128+N ended by signal N.\n"}) {
    // Short fragments of the part about exit codes. One of them spans a line break, so wrapping
    // that paragraph differently breaks the match.
    EXPECT_NE(help.find(words), std::string::npos) << words;
  }
}

TEST(Options, VersionNamesTheProgramAndTheBuild) {
  // "glimmora N.N (built ...)\n", by hand: GoogleTest's own expressions have no brackets on Windows, and
  // std::regex brings GCC 12's false warnings under the sanitizers.
  const std::string text = app::version_text();
  const std::string_view prefix = "glimmora ";
  // rfind limited to position 0 is a test for the beginning of the text. It is an ASSERT because
  // the positions below are counted from the end of the prefix.
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  const std::size_t number_end = text.find(' ', prefix.size());
  ASSERT_NE(number_end, std::string::npos) << text;
  const std::string number = text.substr(prefix.size(), number_end - prefix.size());
  const std::size_t dot = number.find('.');
  // Needs one dot with digits on both sides: "1.0" passes, while ".5", "1." and "1.2.3" fail.
  EXPECT_TRUE(dot != std::string::npos && dot > 0 && dot + 1 < number.size() &&
              number.find_first_not_of("0123456789.") == std::string::npos &&
              number.find('.', dot + 1) == std::string::npos)
      << number;
  // 8 is the length of " (built " with both its blanks, the first being the one that ended the
  // number.
  EXPECT_EQ(text.compare(number_end, 8, " (built "), 0) << text;
  EXPECT_TRUE(text.size() > 2 && text.compare(text.size() - 2, 2, ")\n") == 0) << text;
  // The stamp has the time before the date, and the bracket closes right after the date.
  EXPECT_NE(app::version_text().find(std::string(build_time) + " " + build_date + ")"), std::string::npos);
}

}  // namespace
}  // namespace glimmora

namespace glimmora {
namespace {

// --- Words people type for help, the switches as options, scenes, quiet runs -------------------------

INSTANTIATE_TEST_SUITE_P(
    Everyday, CommandLine,
    ::testing::Values(
        CommandLineCase{{"-h"}, "help"}, CommandLineCase{{"-help"}, "help"}, CommandLineCase{{"-?"}, "help"},
        CommandLineCase{{"/?"}, "help"}, CommandLineCase{{"-v"}, "version"},
        CommandLineCase{{"-version"}, "version"}, CommandLineCase{{"P20", "-h", "C5"}, "help words=P20,C5"},
        // Other words stay the program's, to ignore.
        CommandLineCase{{"-H"}, "auto words=-H"}, CommandLineCase{{"-V"}, "auto words=-V"},
        CommandLineCase{{"-hh"}, "auto words=-hh"}, CommandLineCase{{"/h"}, "auto words=/h"},
        CommandLineCase{{"?"}, "auto words=?"}, CommandLineCase{{"-?x"}, "auto words=-?x"},
        CommandLineCase{{"/help"}, "auto words=/help"}, CommandLineCase{{"-vers"}, "auto words=-vers"},
        CommandLineCase{{"--windowed", "-h"},
                        "error: option -h cannot be combined with the other mode given"},
        CommandLineCase{{"-v", "--frames", "3"},
                        "error: option --frames only applies to a run of the program"},
        // The switches as options become the program's words in their place.
        CommandLineCase{{"--scene-frames", "500", "--frame-wait", "20"}, "auto words=P500,C20"},
        CommandLineCase{{"-scene-frames", "65535", "-frame-wait=0"}, "auto words=P65535,C0"},
        CommandLineCase{{"P20", "--scene-frames=7", "P30", "-root"}, "guest root words=P20,P7,P30"},
        CommandLineCase{{"--scene-frames", "0"},
                        "error: option --scene-frames takes a whole number from 1 to 65535, not '0'"},
        CommandLineCase{{"-frame-wait", "65536"},
                        "error: option -frame-wait takes a whole number from 0 to 65535, not '65536'"},
        CommandLineCase{{"--frame-wait", "P5"},
                        "error: option --frame-wait takes a whole number from 0 to 65535, not 'P5'"},
        // Scenes.
        CommandLineCase{{"--scene", "27", "--stay"}, "auto scene=27 stay"},
        CommandLineCase{{"-scene", "0", "-stay", "-root"}, "guest root scene=0 stay"},
        CommandLineCase{{"--scene", "5", "--seed", "9", "--headless"}, "headless seed=9 scene=5"},
        CommandLineCase{{"--scene", "28"},
                        "error: option --scene takes a whole number from 0 to 27, not '28'"},
        CommandLineCase{{"--stay", "--seed", "3"},
                        "error: --stay picks its own seed: give either --stay or --seed"},
        CommandLineCase{{"--export-scene", "3", "x.png", "--scene", "3"},
                        "error: option --scene only applies to a run of the program"},
        // Quiet runs, the guest's banner, the recording's start.
        CommandLineCase{{"--quiet", "--record", "x.gif", "--seconds", "1"},
                        "recorder record=x.gif seconds=1 quiet"},
        CommandLineCase{{"-root", "-banner"}, "guest root banner"},
        CommandLineCase{
            {"--banner"},
            "error: option --banner only applies to a screensaver's window (--root, --window-id)"},
        CommandLineCase{{"--record", "x.gif", "--seconds", "2", "--start", "1.5"},
                        "recorder record=x.gif seconds=2 start=1.5"},
        CommandLineCase{{"--record", "x.gif", "--seconds", "2", "--start=0"},
                        "recorder record=x.gif seconds=2 start=0"},
        CommandLineCase{{"--record", "x.gif", "--seconds", "2", "--start", "-1"},
                        "error: option --start takes a number of seconds from 0 on, not '-1'"},
        CommandLineCase{{"--windowed", "--start", "1"}, "error: option --start only applies to --record"}));

// Runs the whole way from typed words to the configuration a host receives, because the rule
// combines several options and shows first in run_config. A guest run is quiet by default, -banner
// lifts that, and an explicit --quiet wins over -banner.
TEST(Options, QuietAndGuestRunsLeaveOutTheBanner) {
  const auto quiet = [](std::vector<std::string> words) { return app::run_config(parse(words)).quiet; };
  EXPECT_FALSE(quiet({"--headless"}));
  EXPECT_TRUE(quiet({"--headless", "--quiet"}));
  EXPECT_TRUE(quiet({"-root"}));
  EXPECT_TRUE(quiet({"--window-id", "7"}));
  // The one guest case that is not quiet. Options::quiet is unset in it and in the plain guest run
  // alike; the guest's own banner setting makes the difference.
  EXPECT_FALSE(quiet({"-root", "-banner"}));
  EXPECT_TRUE(quiet({"-root", "-banner", "--quiet"}));
}

// --- The xscreensaver settings file: what its dialog writes, the program reads, and it reads back ------

struct SettingsArg {
  std::string element;  // number, option, boolean, command
  // Empty if the tag has no id; the tests use it to find the stay setting and to label failures.
  std::string id;
  std::string arg;  // arg, arg-set or arg-unset
  // The slider's limits, filled in for number elements and left at 0 for the rest.
  int low = 0, high = 0;
  // Set when the slider runs backwards: the dialog then writes low + high - position.
  bool invert = false;
};

std::string attribute(const std::string& tag, const std::string& name) {
  // The blank in front keeps a name from matching the tail of a longer one, and the equals sign
  // and quote behind it keep "arg" from matching "arg-set". An attribute has to follow a blank and
  // use double quotes to be found.
  const std::string key = " " + name + "=\"";
  const auto at = tag.find(key);
  // A missing attribute and an empty one both come back as an empty string, and settings_args()
  // skips both.
  if (at == std::string::npos) return {};
  const auto start = at + key.size();
  return tag.substr(start, tag.find('"', start) - start);
}

std::vector<SettingsArg> settings_args() {
  // Reads the template from the source tree, found relative to the test data folder. If it cannot
  // be opened the text is empty and no settings come back, which the size checks in both tests
  // turn into a failure.
  std::ifstream in(std::string(GLIMMORA_TEST_DATA) + "/../../packaging/glimmora.xml.in");
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  std::vector<SettingsArg> args;
  // A plain scan from one '<' to the next, enough for this file but no general XML reader: a '>'
  // inside an attribute would cut the tag short.
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const std::string tag = xml.substr(at, xml.find('>', at) - at);
    // Takes the characters between '<' and the first blank, line break or slash. A closing tag has
    // its slash right there and gives an empty name; having no attributes, it adds nothing.
    const std::string element = tag.substr(1, tag.find_first_of(" \n/") - 1);
    // Each of the three that is present adds an entry of its own, so a tag with both arg-set and
    // arg-unset appears twice under one id.
    for (const char* name : {"arg", "arg-set", "arg-unset"}) {
      const std::string value = attribute(tag, name);
      if (value.empty()) continue;
      SettingsArg a{element, attribute(tag, "id"), value};
      if (element == "number") {
        // std::stoi throws on an empty string, so a number element without its limits stops the
        // test here.
        a.low = std::stoi(attribute(tag, "low"));
        a.high = std::stoi(attribute(tag, "high"));
        a.invert = attribute(tag, "convert") == "invert";
      }
      args.push_back(a);
    }
  }
  return args;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  // Any run of white space separates words and quotes have no meaning, so the arguments in the
  // settings file cannot contain blanks inside a value.
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(ScreensaverSettings, EveryArgumentStartsWithAHyphen) {
  const std::vector<SettingsArg> args = settings_args();
  // Without a minimum, an unreadable file would leave the loop with nothing to check and the test
  // would pass.
  ASSERT_GE(args.size(), 5u);
  for (const SettingsArg& a : args) {
    for (const std::string& word : split(a.arg)) {
      // A value behind an option is the option's; only the words that stand for a switch count.
      if (word == "%" || std::isdigit(static_cast<unsigned char>(word[0])) || word == "smooth" ||
          word == "nearest")
        continue;
      EXPECT_EQ(word[0], '-') << a.id << ": " << a.arg;
    }
    // The loop lets numbers and scaling names through wherever they stand. This adds that they
    // cannot come first: an argument like "20 -stay" passes word by word but fails here.
    EXPECT_EQ(a.arg[0], '-') << a.id << ": " << a.arg;
  }
}

TEST(ScreensaverSettings, WhatTheDialogWritesParsesBackToTheSameValues) {
  const std::vector<SettingsArg> args = settings_args();
  // This and the other pointers below refer to elements of args, so args must not grow or change
  // while they are in use.
  std::vector<const SettingsArg*> numbers;
  const SettingsArg* command = nullptr;
  std::vector<const SettingsArg*> scenes;
  const SettingsArg* stay = nullptr;
  for (const SettingsArg& a : args) {
    if (a.element == "number") numbers.push_back(&a);
    if (a.element == "command") command = &a;
    // The blank after "-scene" matters: it keeps out "-scene-frames", which starts with the same
    // letters.
    if (a.element == "option" && a.arg.starts_with("-scene ")) scenes.push_back(&a);
    if (a.id == "stay") stay = &a;
  }
  ASSERT_NE(command, nullptr);
  // File order counts too: the first number has to be the frames per scene and the second the
  // wait, because written[0] is compared with length and written[1] with tdel below.
  ASSERT_EQ(numbers.size(), 2u);
  // One entry for each scene from 0 to 27, the range --scene accepts.
  ASSERT_EQ(scenes.size(), 28u);
  ASSERT_NE(stay, nullptr);
  // Both ends of the sliders and a point between them. The middle one is off centre, because at
  // 0.5 an inverted slider would give nearly the same value as a plain one.
  for (const double at : {0.0, 0.37, 1.0}) {
    // The dialog's slider positions, and the command line it writes for them: a slider with
    // convert="invert" writes low + high - position.
    std::string line = command->arg;
    std::vector<int> written;
    for (const SettingsArg* n : numbers) {
      const int position = n->low + static_cast<int>(at * (n->high - n->low));
      // With limits of 0 and 100, say, position 37 is written as 63 when inverted, and the two
      // ends change places. The value stays within the limits either way.
      const int value = n->invert ? n->low + n->high - position : position;
      written.push_back(value);
      std::string arg = n->arg;
      // The percent sign marks where the dialog puts the value. An argument without one would make
      // replace() throw, as find() then returns npos.
      arg.replace(arg.find('%'), 1, std::to_string(value));
      line += " " + arg;
    }
    // Truncation turns 0.37 * 27 = 9.99 into scene 9; the ends give 0 and 27.
    const int scene = static_cast<int>(at * 27);
    // Uses the scene number as an index into the file's list, so the file has to list the scenes
    // in ascending order from 0 for the later comparison to hold.
    line += " " + scenes[static_cast<std::size_t>(scene)]->arg + " " + stay->arg;

    // The program reads the values the dialog wrote.
    std::vector<std::string> words = split(line);
    const app::Options o = parse(words);
    // None of the number, scene or stay options selects a mode, so this depends on the file's
    // command element bringing a guest option with it.
    EXPECT_EQ(o.mode, app::Mode::named("guest")) << line;
    reset_driver();
    // The second stage: parse() has turned -scene-frames and -frame-wait into P and C words, and
    // the driver's own parser now has to read the same numbers from them. The list already begins
    // with the program's name, so nothing is inserted, and it is copied because parse_args needs
    // writable text.
    std::vector<std::string> program = o.program_words;
    std::vector<unsigned char*> argv;
    for (std::string& w : program) argv.push_back(reinterpret_cast<unsigned char*>(w.data()));
    parse_args(static_cast<i16>(argv.size()), argv.data());
    EXPECT_EQ(length, written[0]) << line;
    EXPECT_EQ(tdel, written[1]) << line;
    ASSERT_TRUE(o.scene.has_value());
    EXPECT_EQ(*o.scene, scene);
    EXPECT_TRUE(o.stay);

    // And the dialog reads them back: every word of the line starts with a hyphen or is the value
    // behind an option of the file, so each setting is found again by its own option.
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i][0] == '-') continue;
      // A value cannot be the first word, and the line below looks at the word before it.
      ASSERT_GT(i, 0u);
      EXPECT_TRUE(words[i - 1] == "-scene-frames" || words[i - 1] == "-frame-wait" ||
                  words[i - 1] == "-scene")
          << "'" << words[i] << "' in " << line;
    }
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      // The first word of the argument is the option; the percent sign that stood for the value
      // comes after it.
      const std::string name = split(numbers[k]->arg)[0];
      const auto at_name = std::find(words.begin(), words.end(), name);
      ASSERT_NE(at_name, words.end()) << name;
      // Reads the word behind the option, as the dialog does when it sets the slider again. It
      // must be the value as written, so for an inverted slider not the position.
      EXPECT_EQ(std::stoi(*(at_name + 1)), written[k]) << name;
    }
  }
}

}  // namespace
}  // namespace glimmora
