// The program driver: start-up, the frame loop's scene scheduler, keys, shut-down, the console texts
// and the random numbers, run whole on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "core/GLIMMORA.h"
#include "core/VIDEO.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "program_run.h"

namespace glimmora {
namespace {

using ::testing::ElementsAreArray;
using testkit::Event;
using testkit::ProgramRun;
using testkit::run_program;

constexpr platform::Ticks kRefresh = platform::kRefreshTicks;

// --- The scheduler's timeline --------------------------------------------------------------------------

struct TimelineCase {
  std::vector<std::string> args;
  std::uint64_t frames;                 // the run ends after this frame
  std::vector<std::uint64_t> choices;   // frames at whose end a scene is chosen
  std::vector<std::uint64_t> switches;  // frames with a page switch
};

class Timeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(Timeline, ChoicesAndSwitchesFallOnTheirFrames) {
  const TimelineCase& c = GetParam();
  std::vector<std::string> words = c.args;
  words.insert(words.end(), {"--frames", std::to_string(c.frames)});
  const ProgramRun run = run_program(words);

  EXPECT_THAT(run.frames_of(Event::Choice), ElementsAreArray(c.choices));
  EXPECT_THAT(run.frames_of(Event::Switch), ElementsAreArray(c.switches));
  ASSERT_EQ(run.frames_of(Event::Frame).size(), c.frames);

  // Two uploads at start-up (the two transitions primed), one per frame, and in a switch frame the
  // fade-out's 64 before the switch and the fade-in's 65 plus the frame's own after it.
  EXPECT_EQ(run.uploads_in(0), 2);
  const std::set<std::uint64_t> switch_frames(c.switches.begin(), c.switches.end());
  for (std::uint64_t f = 1; f <= c.frames; ++f) {
    if (switch_frames.count(f)) {
      int before = 0, after = 0;
      bool switched = false;
      for (const Event& e : run.events) {
        if (e.frame != f) continue;
        if (e.kind == Event::Switch) switched = true;
        if (e.kind == Event::Upload) ++(switched ? after : before);
      }
      EXPECT_EQ(before, 64) << "frame " << f;
      EXPECT_EQ(after, 65 + 1) << "frame " << f;
    } else {
      ASSERT_EQ(run.uploads_in(f), 1) << "frame " << f;
    }
  }

  // Every choice reports a gradient width of 20..119 and a scene 0..27.
  for (const Event& e : run.of(Event::Choice)) {
    EXPECT_GE(e.a, 0);
    EXPECT_LE(e.a, 27);
    EXPECT_GE(e.b, 20);
    EXPECT_LE(e.b, 119);
  }
  EXPECT_EQ(run.status, static_cast<int>(words.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, Timeline,
    ::testing::Values(
        // Defaults: the first choice after 1000/5 frames, each switch MY + 1 = 201 frames after its
        // choice, the next choice 1000 frames after the first.
        TimelineCase{{}, 1401, {200, 1200}, {401, 1401}},
        // length 0 and below 5: a choice at the end of the first frame and of every switch frame.
        TimelineCase{{"P0"}, 403, {1, 202, 403}, {202, 403}},
        TimelineCase{{"P3"}, 403, {1, 202, 403}, {202, 403}},
        // length 201 = MY + 1: the switch frames are also the choice frames.
        TimelineCase{{"P201"}, 442, {40, 241, 442}, {241, 442}},
        // length 202: one frame of showing between a switch and the next choice.
        TimelineCase{{"P202"}, 444, {40, 242, 444}, {241, 443}},
        // Words other than the switches are ignored.
        TimelineCase{{"hello", "/P3", "-P3", "x5"}, 401, {200}, {401}}),
    [](const ::testing::TestParamInfo<TimelineCase>& p) {
      std::string name = "case" + std::to_string(p.index);
      for (const std::string& a : p.param.args) name += "_" + a;
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
          '_');
      return name;
    });

TEST(Driver, GenerationFramesRunWithoutTheFrameWait) {
  const ProgramRun run = run_program({"--frames", "402"});
  // Frame start times, indexed by frame number.
  std::vector<platform::Ticks> begin(404, 0);
  for (const Event& e : run.of(Event::Frame)) begin[e.frame] = e.time;
  auto length_of = [&](std::uint64_t f) { return begin[f + 1] - begin[f]; };

  // Showing: the retrace wait, then 30 ms, so the next upload is three refreshes later.
  for (std::uint64_t f = 2; f < 200; ++f) ASSERT_EQ(length_of(f), 3 * kRefresh) << "frame " << f;
  // Drawing rows 1..199: only the retrace wait.
  for (std::uint64_t f = 202; f <= 400; ++f) ASSERT_EQ(length_of(f), kRefresh) << "frame " << f;
  // The switch frame restores the wait before its fades: each fade upload is 30 ms after the last.
  std::vector<platform::Ticks> uploads;
  for (const Event& e : run.of(Event::Upload)) {
    if (e.frame == 401) uploads.push_back(e.time);
  }
  ASSERT_EQ(uploads.size(), 130u);
  for (std::size_t i = 1; i < uploads.size(); ++i) EXPECT_EQ(uploads[i] - uploads[i - 1], 3 * kRefresh) << i;
}

// --- Keys --------------------------------------------------------------------------------------------

TEST(Driver, KeyOneWhileShowingChoosesAtTheEndOfTheSameFrame) {
  const ProgramRun run = run_program({"--keys", "50:1", "--frames", "1251"});
  ASSERT_EQ(run.of(Event::Key).size(), 2u);
  EXPECT_EQ(run.of(Event::Key)[0].frame, 50u);
  EXPECT_EQ(run.of(Event::Key)[0].a, 49);
  // Its scene is drawn from the next frame on and shown MY + 1 frames after the key; the next choice
  // is counted from this one.
  EXPECT_THAT(run.frames_of(Event::Choice), ElementsAreArray({50u, 1050u}));
  EXPECT_THAT(run.frames_of(Event::Switch), ElementsAreArray({251u, 1251u}));
}

TEST(Driver, KeyOneWhileGeneratingChoosesAtTheSwitch) {
  const ProgramRun run = run_program({"--keys", "300:1", "--frames", "602"});
  EXPECT_THAT(run.frames_of(Event::Choice), ElementsAreArray({200u, 401u}));
  EXPECT_THAT(run.frames_of(Event::Switch), ElementsAreArray({401u, 602u}));
}

TEST(Driver, KeyOneIsDroppedWhenTheFrameCountWrapsBeforeTheSwitch) {
  // length 65500: the first choice at the end of frame 13100. The key in the first row frame sets the
  // count to 65499; the 200 frames to the switch carry it past 65535 to 164, below length.
  const ProgramRun run = run_program({"P65500", "--keys", "13101:1", "--frames", "13400"});
  EXPECT_THAT(run.frames_of(Event::Choice), ElementsAreArray({13100u}));
  EXPECT_THAT(run.frames_of(Event::Switch), ElementsAreArray({13301u}));
  EXPECT_EQ(loop::frame_cnt, 164 + (13400 - 13301));
}

TEST(Driver, OtherKeysAreReadAndChangeNothing) {
  const ProgramRun plain = run_program({"--seed", "9", "--frames", "420"});
  const ProgramRun keyed =
      run_program({"--seed", "9", "--frames", "420", "--keys", "10:a,200:2,300:00,300:59"});
  // A key with two codes (0, then its scan code) is read in two frames.
  EXPECT_THAT(keyed.frames_of(Event::Key), ElementsAreArray({10u, 200u, 300u, 301u, 420u}));
  EXPECT_EQ(keyed.of(Event::Key)[2].a, 0);
  EXPECT_EQ(keyed.of(Event::Key)[3].a, 59);
  EXPECT_EQ(keyed.frames_of(Event::Choice), plain.frames_of(Event::Choice));
  EXPECT_EQ(keyed.frames_of(Event::Switch), plain.frames_of(Event::Switch));
  EXPECT_EQ(keyed.of(Event::Upload).size(), plain.of(Event::Upload).size());
}

// Page 0 holds the first scene; row y of it starts at address y * 80 in every plane.
bool row_drawn(const platform::Vga& vga, int y) {
  for (int a = 0; a < 80; ++a) {
    for (int p = 0; p < 4; ++p) {
      if (vga.plane(p, static_cast<std::uint16_t>(y * 80 + a)) == 0) return false;
    }
  }
  return true;
}
bool row_blank(const platform::Vga& vga, int y) {
  for (int a = 0; a < 80; ++a) {
    for (int p = 0; p < 4; ++p) {
      if (vga.plane(p, static_cast<std::uint16_t>(y * 80 + a)) != 0) return false;
    }
  }
  return true;
}

struct EscapeAtStartCase {
  std::string name;
  std::string keys;
  int rows_drawn;
};

class EscapeAtStart : public ::testing::TestWithParam<EscapeAtStartCase> {};

TEST_P(EscapeAtStart, StopsTheFirstSceneAndRunsExactlyOneFrame) {
  platform::VirtualClock clock;
  std::vector<const char*> argv = {"glimmora", "--keys", GetParam().keys.c_str()};
  const app::Options options = app::parse_command_line(3, argv.data());
  run::Session session(app::run_config(options), clock);
  testkit::Recorder recorder;
  session.add_host(recorder);
  std::FILE* console = std::tmpfile();
  session.machine().console().out = console;
  // Look at the first scene's page when the frame loop reads the Escape.
  struct PageCheck final : platform::Host {
    void probe(dos::Probe event, std::int32_t, std::int32_t) override {
      platform::Machine& m = platform::current();
      if (event != dos::Probe::KeyRead) return;
      for (int y = 0; y < 200; ++y) {
        if (row_drawn(m.vga(), y)) drawn = y + 1;
        if (!row_drawn(m.vga(), y)) break;
      }
      rest_blank = true;
      for (int y = drawn; y < 200; ++y) rest_blank = rest_blank && row_blank(m.vga(), y);
    }
    int drawn = 0;
    bool rest_blank = false;
  } page;
  session.add_host(page);
  const int status = session.run();
  ProgramRun run{recorder.events, status, testkit::read_all(console)};
  std::fclose(console);

  EXPECT_EQ(page.drawn, GetParam().rows_drawn);
  EXPECT_TRUE(page.rest_blank);
  EXPECT_THAT(run.frames_of(Event::Frame), ElementsAreArray({1u}));
  ASSERT_EQ(run.of(Event::Key).size(), 1u);
  EXPECT_EQ(run.of(Event::Key)[0].a, 27);
  EXPECT_EQ(run.of(Event::Key)[0].frame, 1u);
  EXPECT_EQ(run.of(Event::End).size(), 1u);
  EXPECT_EQ(status, 3);
  // The normal shut-down: text mode and the exit message.
  EXPECT_EQ(session.machine().vga().mode(), platform::DisplayMode::Text);
  EXPECT_NE(run.console.find("Glimmora version 1.21"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Driver, EscapeAtStart,
                         ::testing::Values(EscapeAtStartCase{"Escape", "0:esc", 1},
                                           // A key other than Escape is consumed by the drawing.
                                           EscapeAtStartCase{"LetterThenEscape", "0:a,0:esc", 2},
                                           EscapeAtStartCase{"TwoKeysThenCode27", "0:1,0:x,0:27", 3}),
                         testkit::CaseName());

// --- Choosing scenes ----------------------------------------------------------------------------------

TEST(Driver, EveryScenOnceIn28ChoicesThenTheFlagsAreCleared) {
  for (const char* seed : {"1", "777", "65535"}) {
    // With P0 a choice follows every switch: 29 choices end at frame 1 + 28 * 201.
    const ProgramRun run = run_program({"P0", "--seed", seed, "--frames", std::to_string(1 + 28 * 201)});
    const std::vector<Event> choices = run.of(Event::Choice);
    ASSERT_EQ(choices.size(), 29u) << "seed " << seed;
    std::vector<int> first;
    for (int i = 0; i < 28; ++i) first.push_back(choices[static_cast<std::size_t>(i)].a);
    std::sort(first.begin(), first.end());
    std::vector<int> all(28);
    for (int i = 0; i < 28; ++i) all[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(first, all) << "seed " << seed;
    // The 29th choice began a new round.
    EXPECT_EQ(loop::num_shown, 1);
    int set = 0;
    for (int i = 0; i < 28; ++i) set += loop::shown[i];
    EXPECT_EQ(set, 1);
    EXPECT_EQ(loop::shown[choices[28].a], 1);
  }
}

constexpr int kFive = 5852, kSix = 7022;

TEST(Driver, ChoiceDrawsAgainUntilTheSceneIsNew) {
  // Scripted draws: 5852 makes random(28) give scene 5, 7022 scene 6. Scene 5 is the first choice;
  // from the start of frame 202 the next 200 draws are 5 again, so the second choice has to skip
  // the repeats and ends at 6.
  struct Script final : platform::Host {
    void probe(dos::Probe event, std::int32_t a, std::int32_t) override {
      platform::Machine& m = platform::current();
      if (event == dos::Probe::FrameBegin && a == 202) {
        m.rng().source = [n = 0]() mutable { return ++n <= 200 ? kFive : kSix; };
      }
    }
  } script;
  const ProgramRun run = run_program({"P0", "--frames", "202"}, [&](platform::Machine& m) {
    m.rng().source = [] { return kFive; };
    m.add_host(script);
  });
  EXPECT_THAT(run.frames_of(Event::Choice), ElementsAreArray({1u, 202u}));
  ASSERT_EQ(run.of(Event::Choice).size(), 2u);
  EXPECT_EQ(run.of(Event::Choice)[0].a, 5);
  EXPECT_EQ(run.of(Event::Choice)[1].a, 6);
}

// --- Exit status, banner, exit message -------------------------------------------------------------

TEST(Driver, ExitStatusIsTheArgumentCount) {
  platform::VirtualClock clock;
  platform::Machine machine(clock);
  platform::Installed installed(machine);
  machine.console().out = std::tmpfile();
  machine.keyboard().push(27);
  char w0[] = "glimmora", w1[] = "P5", w2[] = "x", w3[] = "";
  char* argv[] = {w0, w1, w2, w3, nullptr};
  EXPECT_EQ(glimmora_main(4, argv), 4);
  EXPECT_EQ(length, 5);
  std::fclose(machine.console().out);
}

// True when text has the shape of pattern: '9' stands for a digit, every other character for itself.
bool shaped(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
      return false;
  }
  return true;
}

TEST(Driver, BuildStampHasItsForms) {
  const std::string time = build_time, date = build_date;
  EXPECT_TRUE(shaped(time, "99:99:99")) << time;
  EXPECT_LE(time.substr(0, 2), "23");
  EXPECT_LE(time.substr(3, 2), "59");
  ASSERT_TRUE(shaped(date.substr(3), " 99 9999")) << date;
  const std::string months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  EXPECT_NE(std::find(std::begin(months), std::end(months), date.substr(0, 3)), std::end(months)) << date;
  EXPECT_GE(date.substr(4, 2), "01");
  EXPECT_LE(date.substr(4, 2), "31");
}

class Console : public ::testing::Test {
 protected:
  Console() : machine_(clock_), installed_(machine_) {
    out_ = std::tmpfile();
    machine_.console().out = out_;
  }
  ~Console() override { std::fclose(out_); }
  std::string text() { return testkit::read_all(out_); }

  platform::VirtualClock clock_;
  platform::Machine machine_;
  platform::Installed installed_;
  std::FILE* out_;
};

TEST_F(Console, BannerLinesThenATenMillisecondWait) {
  banner();
  EXPECT_EQ(text(), std::string("GlimMora version 1.21     (") + build_time + " " + build_date + ")\n\n" +
                        notice1 + "\n" + notice2 + "\n");
  EXPECT_EQ(clock_.now(), 10 * platform::kTicksPerMillisecond);
}

std::string exit_message(const std::string& greeting) {
  return std::string("\n\rGlimmora version 1.21     (") + build_time + " " + build_date + ")\n\r\n\r" +
         notice1 + "\n\r" + notice2 + "\n\r\n\remail: " + contact_email + "\n\rwww:   " + contact_www +
         "\n\r" + greeting;
}

struct GreetingCase {
  int day, month;
  std::string greeting;
};

// "Dec21" for the 21st of December.
std::string greeting_name(const ::testing::TestParamInfo<GreetingCase>& info) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return kMonths[info.param.month - 1] + std::to_string(info.param.day);
}

class Greeting : public Console, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(Greeting, ByTheDate) {
  machine_.fixed_date = dos::Date{GetParam().day, GetParam().month, 2030};
  message();
  EXPECT_EQ(text(), exit_message(GetParam().greeting));
  EXPECT_EQ(machine_.console().colour(), 15);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, Greeting,
    ::testing::Values(GreetingCase{21, 12, ""}, GreetingCase{22, 12, "\n\rMERRY CHRISTMAS!\n\r"},
                      GreetingCase{27, 12, "\n\rMERRY CHRISTMAS!\n\r"}, GreetingCase{28, 12, ""},
                      GreetingCase{31, 12, ""}, GreetingCase{1, 1, "\n\rHAPPY NEW YEAR!\n\r"},
                      GreetingCase{3, 1, "\n\rHAPPY NEW YEAR!\n\r"}, GreetingCase{4, 1, ""},
                      GreetingCase{24, 6, ""}, GreetingCase{2, 12, ""}),
    greeting_name);

TEST_F(Console, ExitMessageColoursAsAnsiCodes) {
  machine_.console().ansi_colours = true;
  machine_.console().set_colour(7);
  machine_.fixed_date = dos::Date{25, 12, 2030};
  message();
  const std::string t = text();
  auto coloured = [](int colour, const std::string& s) {
    return std::string(platform::ansi_colour(colour)) + s + "\x1b[0m";
  };
  const std::string expected =
      coloured(7, "\n\r") +
      coloured(15, std::string("Glimmora version 1.21     (") + build_time + " " + build_date + ")\n\r") +
      coloured(15, "\n\r") + coloured(11, std::string(notice1) + "\n\r") +
      coloured(11, std::string(notice2) + "\n\r") + coloured(11, "\n\r") +
      coloured(9, std::string("email: ") + contact_email + "\n\r") +
      coloured(9, std::string("www:   ") + contact_www + "\n\r") + coloured(9, "\n\r") +
      coloured(12, "MERRY CHRISTMAS!\n\r");
  EXPECT_EQ(t, expected);
  machine_.fixed_date = dos::Date{2, 1, 2031};
  message();
  EXPECT_NE(text().find(coloured(10, "HAPPY NEW YEAR!\n\r")), std::string::npos);
}

// --- Random numbers -----------------------------------------------------------------------------------

TEST(Random, ScalesTheGeneratorValue) {
  platform::VirtualClock clock;
  platform::Machine machine(clock);
  platform::Installed installed(machine);
  struct Draw {
    i16 n;
    int r;
    i16 expected;
  };
  const Draw draws[] = {{28, 0, 0},    {28, 32767, 27},  {28, 1170, 0},
                        {28, 1171, 1}, {100, 16384, 50}, {100, 32767, 99},
                        {11, 2978, 0}, {11, 2979, 1},    {32767, 32767, 32766},
                        {1, 32767, 0}, {-5, 32767, -4},  {0, 12345, 0}};
  for (const Draw& d : draws) {
    machine.rng().source = [r = d.r] { return r; };
    EXPECT_EQ(random(d.n), d.expected) << d.n << " " << d.r;
  }
}

TEST(Random, RandomizeSeedsWithTheLow16BitsOfTheTime) {
  platform::VirtualClock clock;
  platform::Machine machine(clock);
  platform::Installed installed(machine);
  for (const std::int64_t t :
       {std::int64_t{0}, std::int64_t{0x12345678}, std::int64_t{1767225600}, std::int64_t{-1}}) {
    machine.fixed_time = t;
    randomize();
    EXPECT_EQ(machine.rng().state(), static_cast<std::uint32_t>(t & 0xFFFF)) << t;
  }
}

// --- Resetting ----------------------------------------------------------------------------------------

TEST(Driver, ResetRestoresTheInitialSettings) {
  const ProgramRun first = run_program({"P7", "C3", "--seed", "4", "--frames", "260"});
  ASSERT_FALSE(first.of(Event::Switch).empty());  // w, tdel and the flags have moved
  reset_driver();
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(tdel, 30);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(max_cnt, 255);
  EXPECT_EQ(base_del, 63);
  EXPECT_EQ(max_del, 190);
  EXPECT_EQ(gen_new, 0);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(loop::num_shown, 0);
  EXPECT_EQ(activePage, 0);
  EXPECT_EQ(visiblePage, 1);
  // And a second run in the same process is the same run as the first.
  const ProgramRun second = run_program({"P7", "C3", "--seed", "4", "--frames", "260"});
  ASSERT_EQ(first.events.size(), second.events.size());
  for (std::size_t i = 0; i < first.events.size(); ++i) {
    ASSERT_EQ(first.events[i].kind, second.events[i].kind) << i;
    ASSERT_EQ(first.events[i].a, second.events[i].a) << i;
    ASSERT_EQ(first.events[i].time, second.events[i].time) << i;
  }
}

}  // namespace
}  // namespace glimmora
