// The web page's host of the virtual PC, running the whole program on the page's clock: the picture
// it keeps for painting, the pause on the first picture, and the page's keys.
#include "hosts/web/web_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <vector>

#include "app/options.h"
#include "hosts/web/paced_clock.h"
#include "hosts/web/text_screen.h"
#include "platform/machine.h"
#include "program_run.h"
#include "run/session.h"

namespace glimmora {
namespace {

using hosts::web::PacedClock;
using hosts::web::TextScreen;
using hosts::web::WebHost;

// One run on the page's clock. Every suspension of the program is an animation frame of the page,
// 1/60 s after the last; `on_frame` may act as the page does between frames.
struct PageRun {
  explicit PageRun(std::vector<std::string> words)
      : options(parse(std::move(words))), session(app::run_config(options), clock) {
    current = this;
    session.add_host(host);
    session.add_host(recorder);
    console = std::tmpfile();
    session.machine().console().out = console;
  }
  ~PageRun() {
    std::fclose(console);
    current = nullptr;
  }

  static app::Options parse(std::vector<std::string> words) {
    words.insert(words.begin(), "glimmora");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    return app::parse_command_line(static_cast<int>(argv.size()), argv.data());
  }
  static void frame() {
    PageRun& run = *current;
    ++run.frames;
    run.stamp += 1000.0 / 60;
    if (run.on_frame) run.on_frame(run);
    run.clock.animation_frame(run.stamp);
  }

  static inline PageRun* current = nullptr;
  app::Options options;
  PacedClock clock{&PageRun::frame};
  TextScreen screen;
  WebHost host{clock, screen};
  run::Session session;
  testkit::Recorder recorder;
  std::FILE* console = nullptr;
  double stamp = 0;
  int frames = 0;
  void (*on_frame)(PageRun&) = nullptr;
};

std::vector<testkit::Event> events_of(const testkit::Recorder& recorder, testkit::Event::Kind kind) {
  std::vector<testkit::Event> out;
  for (const testkit::Event& e : recorder.events) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

// Looks at the screen at every retrace, after the web host (added before it) has.
class Witness final : public platform::Host {
 public:
  explicit Witness(const WebHost& host) : host_(host) {}
  void retrace(platform::Screen& /*screen*/, std::uint64_t /*refresh*/) override {
    platform::Machine& m = platform::current();
    if (m.vga().mode() != platform::DisplayMode::Graphics) return;
    std::array<std::uint8_t, 320 * 200> pixels{};
    m.vga().scan_out_pixels(pixels.data());
    if (!std::equal(pixels.begin(), pixels.end(), host_.pixels())) ++pixel_mismatches;
    for (std::size_t i = 0; i < 256; ++i) {
      const platform::Rgb8 c = platform::expand6(m.vga().dac()[i]);
      const std::uint8_t* kept = host_.palette_rgba() + i * 4;
      if (kept[0] != c.r || kept[1] != c.g || kept[2] != c.b || kept[3] != 255) ++palette_mismatches;
    }
    if (!seen_ || pixels != last_) ++pixel_changes;
    seen_ = true;
    last_ = pixels;
    ++retraces;
  }
  int retraces = 0;
  int pixel_mismatches = 0;
  int palette_mismatches = 0;
  int pixel_changes = 0;

 private:
  const WebHost& host_;
  bool seen_ = false;
  std::array<std::uint8_t, 320 * 200> last_{};
};

TEST(WebHost, KeepsThePictureOfEveryRetraceAndCountsItsChanges) {
  PageRun run({"--seed", "11", "--frames", "300", "P60", "C0"});
  Witness witness(run.host);
  run.session.add_host(witness);
  const std::uint32_t pixels_before = run.host.pixels_version();
  run.session.run();
  ASSERT_GT(witness.retraces, 400);
  EXPECT_EQ(witness.pixel_mismatches, 0);
  EXPECT_EQ(witness.palette_mismatches, 0);
  // The cleared screen, the first scene, and one page switch (the choice at frame 12, its switch at
  // frame 213): the rows drawn into the hidden page in between change nothing on the screen.
  ASSERT_EQ(events_of(run.recorder, testkit::Event::Switch).size(), 1u);
  EXPECT_EQ(witness.pixel_changes, 3);
  EXPECT_EQ(run.host.pixels_version() - pixels_before, 3u);
  EXPECT_FALSE(run.host.graphics());  // back in text mode at the end
}

TEST(WebHost, HeldOnTheFirstPictureUntilThePagePlays) {
  for (const char* wait : {"C0", "C30"}) {
    PageRun run({"--seed", "5", "--frames", "20", wait});
    run.host.hold_at_first_picture();
    static std::size_t uploads_while_paused;
    static std::uint64_t refreshes_while_paused;
    static std::size_t colours_while_paused;
    static std::uint32_t version_while_paused;
    run.on_frame = [](PageRun& r) {
      if (r.frames == 2) version_while_paused = r.host.picture_version();
      if (r.frames != 200) return;  // two hundred animation frames paused, then play
      uploads_while_paused = events_of(r.recorder, testkit::Event::Upload).size();
      refreshes_while_paused = r.host.refreshes();
      std::set<std::uint8_t> indexes(r.host.pixels(), r.host.pixels() + 320 * 200);
      colours_while_paused = indexes.size();
      EXPECT_EQ(r.host.picture_version(), version_while_paused) << "the picture changed while paused";
      r.clock.set_playing(true);
    };
    EXPECT_EQ(run.session.run(), 6);
    // Two uploads at start-up and the first frame's, which the retrace of the first frame showed.
    EXPECT_EQ(uploads_while_paused, 3u) << wait;
    EXPECT_GT(colours_while_paused, 100u) << wait << ": the first scene, drawn in full";
    EXPECT_EQ(events_of(run.recorder, testkit::Event::Frame).back().frame, 20u) << wait;
    EXPECT_GE(run.host.refreshes(), refreshes_while_paused + 19) << wait;  // then on to frame 20
  }
}

TEST(WebHost, ThePagesKeysReachTheProgramInOrder) {
  PageRun run({"--seed", "2", "--frames", "30", "C0"});
  run.on_frame = [](PageRun& r) {
    if (r.frames == 10) {
      r.host.push_key('1');
      r.host.push_extended(72);
      r.host.push_key('q');
    }
  };
  run.session.run();
  std::vector<int> codes;
  std::vector<std::uint64_t> frames;
  for (const testkit::Event& e : events_of(run.recorder, testkit::Event::Key)) {
    codes.push_back(e.a);
    frames.push_back(e.frame);
  }
  ASSERT_EQ(codes, (std::vector<int>{49, 0, 72, 'q', 27}));
  for (std::size_t i = 1; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i], frames[0] + i);  // one a frame
}

}  // namespace
}  // namespace glimmora
