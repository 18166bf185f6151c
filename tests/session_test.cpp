// A session: the scripted keyboard (--keys, --frames), the seed, the trace and the request to quit.
#include "run/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/GLIMMORA.h"
#include "platform/machine.h"
#include "program_run.h"
#include "run/trace.h"

namespace glimmora {
namespace {

using ::testing::ElementsAreArray;
using testkit::Event;
using testkit::lines_of;
using testkit::ProgramRun;
using testkit::run_program;
using testkit::TempFile;

// Pairs of frame and key code in the order they were read, so one comparison checks what was read,
// when, and in which order.
std::vector<std::pair<std::uint64_t, int>> keys_read(const ProgramRun& run) {
  std::vector<std::pair<std::uint64_t, int>> out;
  for (const Event& e : run.of(Event::Key)) out.emplace_back(e.frame, e.a);
  return out;
}

TEST(Session, KeysWaitingTogetherAreReadOnePerFrameOldestFirst) {
  // The list need not be sorted by frame: b, due at 3, is read before a. Three keys fall due at
  // frame 5, and one is taken per frame: a at 5, c at 6 and code 27, Escape, at 7.
  const ProgramRun run = run_program({"--keys", "5:a,3:b,5:c,5:27,8:x", "--frames", "12"});
  // Escape at frame 7 ends the run: the key of frame 8 and the --frames Escape are never read.
  const std::vector<std::pair<std::uint64_t, int>> expected = {{3, 'b'}, {5, 'a'}, {6, 'c'}, {7, 27}};
  EXPECT_EQ(keys_read(run), expected);
  EXPECT_EQ(run.frames_of(Event::Frame).back(), 7u);
  // Comparing the whole list also proves that the end is reported once.
  EXPECT_EQ(run.frames_of(Event::End), std::vector<std::uint64_t>{7u});
}

TEST(Session, FramesEndsTheRunAfterThatFrameAheadOfWaitingKeys) {
  // All four keys are due at frame 3. Frame 3 reads a; at frame 4 b, c and d are still waiting,
  // but the Escape of --frames goes ahead of them.
  const ProgramRun run = run_program({"--keys", "3:a,3:b,3:c,3:d", "--frames", "4"});
  const std::vector<std::pair<std::uint64_t, int>> expected = {{3, 'a'}, {4, 27}};
  EXPECT_EQ(keys_read(run), expected);
  EXPECT_EQ(run.frames_of(Event::Frame).size(), 4u);
}

TEST(Session, FramesOfOneRunsOneFrame) {
  const ProgramRun run = run_program({"--frames", "1"});
  // Frames are numbered from 1, so the single frame is 1 and not 0.
  EXPECT_EQ(run.frames_of(Event::Frame), std::vector<std::uint64_t>{1u});
}

// The start scene and each later choice, without their frame numbers, as the fingerprint by which
// two runs are compared.
std::vector<std::pair<int, int>> milestones(const ProgramRun& run) {
  std::vector<std::pair<int, int>> out;
  for (const Event& e : run.events) {
    if (e.kind == Event::Start || e.kind == Event::Choice) out.emplace_back(e.a, e.b);
  }
  return out;
}

TEST(Session, SeedStandsInForTheLow16BitsOfTheClock) {
  const ProgramRun seeded = run_program({"P0", "--seed", "4242", "--frames", "1000"});
  // The clock is set to 809046162, whose low 16 bits are 4242; the multiple of 65536 above them
  // must make no difference.
  const ProgramRun clocked = run_program({"P0", "--frames", "1000"},
                                         [](platform::Machine& m) { m.fixed_time = 4242 + 65536 * 12345; });
  // The neighbouring seed must lead to other choices, otherwise the equality below would also hold
  // for a program that ignored the seed.
  const ProgramRun other = run_program({"P0", "--seed", "4243", "--frames", "1000"});
  // Checked first so that the comparisons are not made on empty lists. Choices are 201 frames
  // apart, and the next would come at 1006, after the last frame.
  ASSERT_EQ(milestones(seeded).size(), 5u + 1u);  // the start scene and choices 1, 202, 403, 604, 805
  EXPECT_EQ(milestones(seeded), milestones(clocked));
  EXPECT_NE(milestones(seeded), milestones(other));
}

// The status is the number of words including the program's name: two words give 3, six give 7,
// and --keys=0:esc is a single word and gives 2. A word the program does not know, like "junk", is
// counted too and does not stop the run.
TEST(Session, ExitStatusCountsEveryWord) {
  EXPECT_EQ(run_program({"--keys", "0:esc"}).status, 3);
  EXPECT_EQ(run_program({"--keys", "0:esc", "P5", "--seed", "3", "junk"}).status, 7);
  EXPECT_EQ(run_program({"--keys=0:esc"}).status, 2);
}

TEST(Session, QuitRequestIsEscapeAtTheNextKeyTest) {
  struct QuitAt final : platform::Host {
    void probe(dos::Probe event, std::int32_t a, std::int32_t) override {
      // The request is made as frame 7 begins, and the key test of that same frame answers it with
      // Escape, hence {7, 27} below.
      if (event == dos::Probe::FrameBegin && a == 7) platform::current().request_stop();
    }
  } quit;
  struct Look final : platform::Host {
    void probe(dos::Probe event, std::int32_t, std::int32_t) override {
      // Read from inside the run, at its last event, and kept in a member for the check
      // afterwards. If no End came, it would stay false and the test would fail.
      if (event == dos::Probe::End) stopped = platform::current().stop_requested();
    }
    bool stopped = false;
  } look;
  // Without --keys or --frames, the request is the only thing in this test that ends the run.
  const ProgramRun run = run_program({}, [&](platform::Machine& m) {
    m.add_host(quit);
    m.add_host(look);
  });
  const std::vector<std::pair<std::uint64_t, int>> expected = {{7, 27}};
  EXPECT_EQ(keys_read(run), expected);
  EXPECT_TRUE(look.stopped);
  EXPECT_EQ(run.status, 1);
  // A new session starts without the request.
  const ProgramRun next = run_program({"--frames", "3"});
  // A request left over from the run before would have ended this one at its first key test, not
  // at frame 3.
  EXPECT_EQ(next.frames_of(Event::Frame).size(), 3u);
}

TEST(Session, QuitRequestCutsRealClockWaitsShort) {
  // C-1: every frame waits 65535 ms on the real clock. A request from another thread ends the wait
  // and the run; without it this test would sit for minutes.
  std::vector<const char*> argv = {"glimmora", "C-1"};
  const app::Options options = app::parse_command_line(2, argv.data());
  // Declared before the session that is given it, so it is destroyed after it.
  platform::RealClock clock;
  run::Session session(app::run_config(options), clock);
  testkit::Recorder recorder;
  session.add_host(recorder);
  std::FILE* console = std::tmpfile();
  session.machine().console().out = console;
  platform::Machine& machine = session.machine();
  // Calls request_stop() while run() is busy on the test's own thread, so the call must work
  // across threads and wake a wait already in progress.
  std::thread quitter([&machine] {
    // Gives the run time to reach the wait of the first frame, which lasts more than 65 seconds;
    // the request therefore lands inside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    machine.request_stop();
  });
  const int status = session.run();
  // Joined before any ASSERT can leave the function: destroying a thread that was not joined ends
  // the whole process, and the thread uses the session's machine.
  quitter.join();
  std::fclose(console);
  // A run that was cut short still returns the ordinary count of words: the name and C-1.
  EXPECT_EQ(status, 2);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back().kind, Event::End);
  EXPECT_EQ(recorder.frame, 1u);  // the first frame's wait was the one cut short
}

// --- The trace --------------------------------------------------------------------------------------

// One line of the trace taken apart: the event's name and its fields in order, each a whole number
// except "dac", a string. Anything else in the line makes it invalid.
struct TraceLine {
  // Set only at the very end of parse_line, so every early return there leaves the line marked as
  // invalid.
  bool valid = false;
  std::string event;
  std::vector<std::pair<std::string, std::uint64_t>> numbers;
  std::string dac;

  // The numeric fields in line order, then "dac" if there is one. Comparing this list finds
  // missing, extra and reordered numeric fields at once.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, value] : numbers) out.push_back(name);
    if (!dac.empty()) out.push_back("dac");
    return out;
  }
  // A missing field gives the largest 64-bit number instead of failing; the test checks names()
  // first, so its lookups find their field.
  std::uint64_t operator[](const std::string& name) const {
    for (const auto& [n, value] : numbers) {
      if (n == name) return value;
    }
    return ~0ull;
  }
};

// Reads strictly from left to right with one position, `at`, and allows no blanks. For
// {"event":"key","frame":3,"code":98} the first take eats everything up to the k, name gives
// "key", and each further ," opens one more field.
TraceLine parse_line(const std::string& line) {
  TraceLine t;
  std::size_t at = 0;
  // Moves on only when the text matches, so a failed take can be followed by a test for something
  // else, as at the end of the field loop. The position never passes the end of the line, which
  // compare would answer with an exception.
  auto take = [&](const std::string& text) {
    if (line.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    return true;
  };
  // Expects the opening quote to be consumed already and steps over the closing one. Escapes are
  // not interpreted. It also reads the value of "dac".
  auto name = [&](std::string& out) {
    const std::size_t close = line.find('"', at);
    if (close == std::string::npos) return false;
    out = line.substr(at, close - at);
    at = close + 1;
    return true;
  };
  if (!take("{\"event\":\"") || !name(t.event)) return t;
  while (take(",\"")) {
    std::string field;
    if (!name(field) || !take(":")) return t;
    if (field == "dac") {
      if (!take("\"") || !name(t.dac)) return t;
      // 256 entries of three colour parts, two hex digits each.
      if (t.dac.size() != 1536) return t;
      for (const char c : t.dac) {
        // Lower-case hex only; an upper-case digit makes the line invalid.
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return t;
      }
    } else {
      const std::size_t first = at;
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
      // At least one digit, and no leading zero, which JSON forbids: 0 passes, 07 does not.
      if (at == first || (line[first] == '0' && at - first > 1)) return t;
      t.numbers.emplace_back(field, std::stoull(line.substr(first, at - first)));
    }
  }
  // A comma left at the end or text after the closing brace makes the line invalid.
  t.valid = take("}") && at == line.size();
  return t;
}

TEST(Trace, OneJsonObjectPerEventInOrder) {
  TempFile file;
  const ProgramRun run =
      run_program({"P0", "--seed", "11", "--keys", "100:q", "--frames", "203", "--trace", file.path()});
  const std::vector<std::string> lines = lines_of(file.path());

  // The trace has the recorder's events (frame starts aside), one for one and in the same order.
  std::vector<Event> expected;
  for (const Event& e : run.events) {
    if (e.kind != Event::Frame) expected.push_back(e);
  }
  // The loop uses one index for both lists, so their sizes must agree before it starts.
  ASSERT_EQ(lines.size(), expected.size());
  using Names = std::vector<std::string>;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Event& e = expected[i];
    const TraceLine t = parse_line(lines[i]);
    // Cut to 100 characters, as an upload line has more than 1536.
    ASSERT_TRUE(t.valid) << i << ": " << lines[i].substr(0, 100);
    switch (e.kind) {
      case Event::Upload:
        ASSERT_EQ(t.event, "upload") << i;
        ASSERT_EQ(t.names(), (Names{"frame", "dac"})) << i;
        EXPECT_EQ(t["frame"], e.frame);
        for (std::size_t c = 0; c < 1536; c += 2) {
          // Each pair of digits is one colour part of six bits, at most 63. Six digits make an
          // entry, so position 1530 is reported as entry 255.
          ASSERT_LE(std::stoi(t.dac.substr(c, 2), nullptr, 16), 63) << "line " << i << " entry " << c / 6;
        }
        break;
      case Event::Start:
        ASSERT_EQ(t.event, "start") << i;
        ASSERT_EQ(t.names(), Names{"scene"}) << i;
        EXPECT_EQ(t["scene"], static_cast<std::uint64_t>(e.a));
        break;
      case Event::Choice:
        ASSERT_EQ(t.event, "choice") << i;
        ASSERT_EQ(t.names(), (Names{"frame", "scene", "width"})) << i;
        EXPECT_EQ(t["frame"], e.frame);
        EXPECT_EQ(t["scene"], static_cast<std::uint64_t>(e.a));
        EXPECT_EQ(t["width"], static_cast<std::uint64_t>(e.b));
        break;
      case Event::Switch:
        ASSERT_EQ(t.event, "switch") << i;
        ASSERT_EQ(t.names(), Names{"frame"}) << i;
        EXPECT_EQ(t["frame"], e.frame);
        break;
      case Event::Key:
        ASSERT_EQ(t.event, "key") << i;
        ASSERT_EQ(t.names(), (Names{"frame", "code"})) << i;
        EXPECT_EQ(t["frame"], e.frame);
        EXPECT_EQ(t["code"], static_cast<std::uint64_t>(e.a));
        break;
      case Event::End:
        ASSERT_EQ(t.event, "end") << i;
        ASSERT_EQ(t.names(), (Names{"frame", "status"})) << i;
        EXPECT_EQ(t["frame"], 203u);
        EXPECT_EQ(t["status"], static_cast<std::uint64_t>(run.status));
        break;
      case Event::Frame:
        break;
    }
  }
  // Start-up: the two primed uploads, then the start scene; the first upload is black but for the
  // dark grey of entry 255.
  ASSERT_GE(lines.size(), 3u);
  // Entries 0 to 254 give 255 * 6 = 1530 zeros; entry 255 is 11, 11, 11, in hex 0b0b0b.
  EXPECT_EQ(lines[0], std::string(R"j({"event":"upload","frame":0,"dac":")j") + std::string(255 * 6, '0') +
                          R"j(0b0b0b"})j");
  EXPECT_EQ(parse_line(lines[2]).event, "start");
  EXPECT_EQ(lines[lines.size() - 2], R"j({"event":"key","frame":203,"code":27})j");
  // Status 10 is the count of words again: the name and the nine arguments, the trace's path among
  // them.
  EXPECT_EQ(lines.back(), R"j({"event":"end","frame":203,"status":10})j");
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"j({"event":"key","frame":100,"code":113})j"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"j({"event":"switch","frame":202})j"), lines.end());
}

TEST(Trace, UploadLineHasTheDacAsHexInEntryOrder) {
  std::array<platform::Rgb6, 256> dac{};
  dac[0] = {1, 2, 3};
  dac[1] = {63, 0, 10};
  dac[255] = {11, 11, 11};
  // Needs no session. The frame number does not fit in 32 bits, so it also shows that the full 64
  // bits are written.
  const std::string line = run::Trace::upload_line(12345678901234ull, dac);
  const std::string prefix = R"j({"event":"upload","frame":12345678901234,"dac":")j";
  // The 2 is for the closing quote and brace.
  ASSERT_EQ(line.size(), prefix.size() + 1536 + 2);
  EXPECT_EQ(line.substr(0, prefix.size()), prefix);
  // Entry 0 gives 010203 and entry 1 gives 3f000a: two digits for each part, padded with a zero,
  // in the order red, green, blue.
  EXPECT_EQ(line.substr(prefix.size(), 12), "0102033f000a");
  EXPECT_EQ(line.substr(prefix.size() + 12, 6), "000000");
  EXPECT_EQ(line.substr(prefix.size() + 1530, 8), "0b0b0b\"}");
}

TEST(Trace, SameSeedSameTrace) {
  TempFile a, b;
  run_program({"P0", "--seed", "5", "--frames", "250", "--trace", a.path()});
  run_program({"P0", "--seed", "5", "--frames", "250", "--trace", b.path()});
  const std::vector<std::string> la = lines_of(a.path()), lb = lines_of(b.path());
  // Keeps two empty traces from passing as equal.
  EXPECT_GT(la.size(), 250u);
  EXPECT_EQ(la, lb);
}

TEST(Trace, UnwritableFileFailsBeforeTheRun) {
  std::vector<const char*> argv = {"glimmora", "--trace", "/nonexistent-glimmora-dir/trace.jsonl"};
  const app::Options options = app::parse_command_line(3, argv.data());
  platform::VirtualClock clock;
  try {
    // The file is opened as the session is made; run() is never called here, and the clock below
    // must still stand at 0.
    run::Session session(app::run_config(options), clock);
    FAIL() << "the session was made";
  } catch (const app::Failure& f) {
    EXPECT_EQ(f.exit_code(), app::kExitCantCreate);
    EXPECT_NE(std::string(f.what()).find("/nonexistent-glimmora-dir/trace.jsonl"), std::string::npos);
  }
  EXPECT_EQ(clock.now(), 0);
}

TEST(Trace, FailedWriteIsReportedAfterTheRun) {
  // Linux's /dev/full can be opened for writing, but writes to it fail as on a full disk. That
  // separates a failed write from a failed open.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  std::vector<const char*> argv = {"glimmora", "--frames", "5", "--trace", "/dev/full"};
  const app::Options options = app::parse_command_line(5, argv.data());
  platform::VirtualClock clock;
  // Outside the try on purpose: making the session must succeed, even though the device already
  // exists and --force is not given.
  run::Session session(app::run_config(options), clock);
  std::FILE* console = std::tmpfile();
  session.machine().console().out = console;
  try {
    session.run();
    // Not FAIL, which would return at once and skip the fclose below.
    ADD_FAILURE() << "the write error went unnoticed";
  } catch (const app::Failure& f) {
    EXPECT_EQ(f.exit_code(), app::kExitIo);
  }
  std::fclose(console);
}

// An existing file is replaced only with --force; a failed run, however it fails, leaves none; a host
// with its own output puts the trace in place after it.
TEST(Trace, ComesOnlyFromARunThatSucceeded) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  struct Case {
    const char* name;
    const char* existing;  // the file's content before, or null
    bool force;
    bool console_fails;
    // The session keeps the finished trace back until commit_trace() is called.
    bool hold;
    int exit_code;        // 0: the run succeeds
    const char* content;  // the file's start afterwards, or null for none
  };
  // The rows with "old" show that the former file is given up only on success: with --force and a
  // failing console it is still there afterwards.
  const Case cases[] = {
      {"new file", nullptr, false, false, false, 0, "{\"event\":"},
      {"existing without --force", "old", false, false, false, app::kExitCantCreate, "old"},
      {"existing with --force", "old", true, false, false, 0, "{\"event\":"},
      {"standard output fails", nullptr, false, true, false, app::kExitIo, nullptr},
      {"standard output fails, --force", "old", true, true, false, app::kExitIo, "old"},
      {"held until committed", nullptr, false, false, true, 0, "{\"event\":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file;
    // The stream is a temporary, closed at the end of this statement, so the content is on disk
    // before the session looks at the file.
    if (c.existing) std::ofstream(file.path()) << c.existing;
    std::vector<const char*> argv = {"glimmora", "--frames", "50", "--trace", file.path().c_str()};
    if (c.force) argv.push_back("--force");
    const app::Options options = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
    platform::VirtualClock clock;
    int exit_code = 0;
    try {
      // Lives only inside this try, so it is destroyed before the file and its folder are
      // examined.
      run::Session session(app::run_config(options), clock);
      std::FILE* console = c.console_fails ? std::fopen("/dev/full", "w") : std::tmpfile();
      session.machine().console().out = console;
      if (c.hold) session.hold_trace();
      // An inner try, so that a failure of run() is caught while the session still exists and can
      // be asked for its frame, and the console is closed either way.
      try {
        session.run();
        if (c.hold) {
          EXPECT_FALSE(std::filesystem::exists(file.path())) << "in place before commit_trace()";
          session.commit_trace();
        }
      } catch (const app::Failure& failure) {
        exit_code = failure.exit_code();
        EXPECT_LT(session.machine().frame(), 50) << "the run went on after standard output failed";
        if (c.console_fails) {
          EXPECT_EQ(std::string(failure.what()), "cannot write to standard output: No space left on device");
        }
      }
      std::fclose(console);
    } catch (const app::Failure& failure) {
      // A failure while the session is being made arrives here, as in the row without --force:
      // there is no machine to ask and no console to close.
      exit_code = failure.exit_code();
    }
    EXPECT_EQ(exit_code, c.exit_code);
    const std::vector<std::string> lines = lines_of(file.path());
    if (c.content) {
      ASSERT_FALSE(lines.empty());
      // Compares only as many characters as the row gives: the first 9 of a trace line, or the 3
      // of "old".
      EXPECT_EQ(lines.front().substr(0, std::string(c.content).size()), c.content);
    } else {
      EXPECT_FALSE(std::filesystem::exists(file.path()));
    }
    // Nothing else in the folder: no temporary left.
    const auto folder = std::filesystem::path(file.path()).parent_path();
    // Relies on the temporary file having a folder to itself: one entry if a file is expected,
    // none otherwise.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), c.content ? 1 : 0);
  }
}

// Before any host starts: no window opens, the terminal is not taken over.
TEST(Trace, AnExistingFileIsRefusedBeforeAnyHostStarts) {
  TempFile file;
  std::ofstream(file.path()) << "old";
  for (const char* mode : {"--windowed", "--terminal", "--headless"}) {
    SCOPED_TRACE(mode);
    std::vector<const char*> argv = {"glimmora", mode, "--frames", "5", "--trace", file.path().c_str()};
    const app::Options options = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
    try {
      // Goes through run_host and not a Session, because the refusal has to come before the host
      // for the chosen mode is started.
      app::run_host(options);
      ADD_FAILURE() << "the run went ahead";
    } catch (const app::Failure& failure) {
      EXPECT_EQ(failure.exit_code(), app::kExitCantCreate) << failure.what();
      EXPECT_NE(std::string(failure.what()).find("already exists; use --force"), std::string::npos);
    }
    EXPECT_EQ(lines_of(file.path()), std::vector<std::string>{"old"});
  }
}

}  // namespace
}  // namespace glimmora
