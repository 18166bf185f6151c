// The screen hosts' shared core: the host hands a canvas the screen only while the program's display
// is open, someone would see it and something changed; the canvas takes the newest picture on its
// drawing thread and asks for the whole picture again once it can be seen again.
#include "screen/canvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "screen/screen_host.h"

namespace glimmora::screen {
namespace {

// A canvas with no screen behind it: it notes what it is told, and lets the test play the drawing
// thread's part (on the test's thread, or on a drawing thread of its own).
class NoteCanvas final : public Canvas {
 public:
  ~NoteCanvas() override {
    if (drawing_.joinable()) stop();
  }

  void set_showing(bool on) override { showing.push_back(on); }

  // The drawing thread's part, called from the test's thread.
  bool take() { return take_picture(); }
  bool wanted(bool on) { return set_wanted(on); }
  const picture::PictureMailbox::Picture& picture() const { return current_; }
  bool pixels_changed() const { return pixels_changed_; }
  void drawn() { pixels_changed_ = false; }

  // A drawing thread that takes every picture it is woken for, until stopped.
  void start() {
    ASSERT_TRUE(wakeup_.open());
    start_drawing([this] {
      for (;;) {
        // Bounded only so that a lost wake-up shows as a failure rather than a hang.
        if (!wakeup_.wait(-1, 10000)) ++timeouts;
        if (take_picture()) ++takes;
        if (stopping.load()) break;
      }
      take_picture();  // what came with the call to stop
    });
  }
  void stop() {
    stopping = true;
    wake();
    drawing_.join();
  }

  std::vector<bool> showing;
  std::atomic<bool> stopping{false};
  int timeouts = 0;  // the drawing thread's own until joined
  int takes = 0;
};

class ScreenHostOnMachine : public ::testing::Test {
 protected:
  void SetUp() override { machine_.add_host(host_); }
  void refresh() { machine_.advance_to(machine_.clock().now() + platform::kRefreshTicks); }

  platform::VirtualClock clock_;
  platform::Machine machine_{clock_};
  NoteCanvas canvas_;
  ScreenHost host_{canvas_};
};

TEST_F(ScreenHostOnMachine, ShowsTheCanvasWhileTheProgramsDisplayIsOpenAndTellsEachChangeOnce) {
  refresh();
  machine_.set_mode(0x13);
  machine_.set_mode(0x13);  // open already
  EXPECT_EQ(canvas_.showing, (std::vector<bool>{true}));
  machine_.set_mode(0x03);
  machine_.set_mode(0x03);  // closed already
  EXPECT_EQ(canvas_.showing, (std::vector<bool>{true, false}));
  machine_.set_mode(0x13);
  EXPECT_EQ(canvas_.showing, (std::vector<bool>{true, false, true}));
}

TEST_F(ScreenHostOnMachine, HandsOverOnlyWhatChangedAndOnlyWhileSomeoneWouldSeeIt) {
  machine_.set_mode(0x13);
  machine_.write_memory(5 * 320 + 7, 42);
  refresh();
  EXPECT_EQ(host_.published(), 0u) << "nobody would see it yet";
  EXPECT_FALSE(canvas_.take());

  EXPECT_TRUE(canvas_.wanted(true));
  refresh();
  EXPECT_EQ(host_.published(), 1u);
  ASSERT_TRUE(canvas_.take());
  EXPECT_EQ(canvas_.picture().pixels[5 * 320 + 7], 42);
  EXPECT_TRUE(canvas_.pixels_changed());
  canvas_.drawn();

  refresh();
  EXPECT_EQ(host_.published(), 1u) << "nothing changed";

  machine_.write_memory(0, 9);
  refresh();
  EXPECT_EQ(host_.published(), 2u);
  ASSERT_TRUE(canvas_.take());
  EXPECT_EQ(canvas_.picture().pixels[0], 9);
  EXPECT_EQ(canvas_.picture().pixels[5 * 320 + 7], 42);
  canvas_.drawn();

  // Out of sight (minimised, unmapped): nothing is handed over; back in sight, the whole picture again
  // although nothing changed (the canvas may have lost what it had).
  EXPECT_FALSE(canvas_.wanted(false));
  refresh();
  EXPECT_EQ(host_.published(), 2u);
  EXPECT_TRUE(canvas_.wanted(true));
  EXPECT_FALSE(canvas_.wanted(true)) << "in sight already";
  refresh();
  EXPECT_EQ(host_.published(), 3u);
  ASSERT_TRUE(canvas_.take());
  EXPECT_TRUE(canvas_.pixels_changed());
  EXPECT_EQ(canvas_.picture().pixels[0], 9);
  canvas_.drawn();
  refresh();
  EXPECT_EQ(host_.published(), 3u);

  // Changed while out of sight: handed over once back in sight.
  canvas_.wanted(false);
  machine_.write_memory(1, 3);
  refresh();
  EXPECT_EQ(host_.published(), 3u);
  canvas_.wanted(true);
  refresh();
  EXPECT_EQ(host_.published(), 4u);
  ASSERT_TRUE(canvas_.take());
  EXPECT_EQ(canvas_.picture().pixels[1], 3);

  // The program's display closed: nothing more, though the canvas could be seen.
  machine_.set_mode(0x03);
  machine_.set_mode(0x13);
  machine_.set_mode(0x03);
  const std::uint64_t before = host_.published();
  refresh();
  EXPECT_EQ(host_.published(), before);
}

TEST(Canvas, TheDrawingThreadIsWokenForEveryBatchAndEndsWithTheNewestPicture) {
  NoteCanvas canvas;
  canvas.start();
  constexpr int kPictures = 3000;
  picture::PictureMailbox::Picture p;
  for (int i = 0; i < kPictures; ++i) {
    p.pixels[0] = static_cast<std::uint8_t>(i & 0xFF);
    p.pixels[1] = static_cast<std::uint8_t>(i >> 8);
    p.dac[0] = platform::Rgb6{static_cast<std::uint8_t>(i % 64), 0, 0};
    // Every second picture leaves the indexes as they are.
    canvas.publish(i % 2 == 0 ? p.pixels.data() : nullptr, &p.dac);
  }
  canvas.stop();
  EXPECT_EQ(canvas.timeouts, 0) << "a wake-up was lost";
  EXPECT_GE(canvas.takes, 1);
  const int last_pixels = kPictures - 2;
  EXPECT_EQ(canvas.picture().pixels[0], last_pixels & 0xFF);
  EXPECT_EQ(canvas.picture().pixels[1], last_pixels >> 8);
  EXPECT_EQ(canvas.picture().dac[0].r, (kPictures - 1) % 64);
}

}  // namespace
}  // namespace glimmora::screen
