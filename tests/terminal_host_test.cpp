#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/PAL.h"
#include "core/VIDEO.h"
#include "hosts/terminal/host.h"
#include "hosts/terminal/tty.h"
#include "platform/machine.h"
#include "terminal_model.h"

namespace glimmora::hosts::term {
namespace {

using testing::TerminalModel;

// A terminal in memory. When `clock` is set it takes only `bytes_per_refresh` bytes per display
// refresh of that clock, as a slow connection would.
class FakeLink final : public Link {
 public:
  std::string input;
  std::string output;
  std::size_t written = 0;  // bytes taken by write_some
  platform::Clock* clock = nullptr;
  std::size_t bytes_per_refresh = 0;
  TerminalSize terminal{80, 24};
  bool resized = false;
  bool resumed = false;
  bool gone = false;
  std::int64_t now = 0;
  int enters = 0, leaves = 0;

  std::size_t read_input(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, input.size());
    std::copy_n(input.begin(), n, buffer);
    input.erase(0, n);
    return n;
  }
  std::size_t write_some(const char* data, std::size_t size) override {
    if (gone || resumed) return 0;
    std::size_t n = size;
    if (clock) {
      const auto refreshes = static_cast<std::size_t>(clock->now() / platform::kRefreshTicks);
      n = std::min(
          n, (refreshes + 1) * bytes_per_refresh - std::min(written, (refreshes + 1) * bytes_per_refresh));
    }
    output.append(data, n);
    written += n;
    return n;
  }
  void enter_picture() override {
    ++enters;
    output += Tty::enter_sequence();
  }
  void leave_picture() override {
    ++leaves;
    output += Tty::leave_sequence();
  }
  TerminalSize size() override { return terminal; }
  bool take_resized() override { return std::exchange(resized, false); }
  bool take_resumed() override { return std::exchange(resumed, false); }
  bool hung_up() override { return gone; }
  void suspend() override { ++suspends; }
  int suspends = 0;
  std::int64_t now_ms() override { return now; }
};

// A machine with the program's display module on a virtual clock.
class TerminalHostTest : public ::testing::Test {
 protected:
  TerminalHostTest() : machine_(clock_), installed_(machine_) {}

  void open_with_picture() {
    machine_.add_host(host_);
    Vopen(0);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x)
        Vputpixel(static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(1 + (x / 8 + y / 5) % 40));
    }
  }
  // One frame of the program: a new palette, uploaded after the retrace wait.
  void frame(int n) {
    std::array<PAL, 256> palette{};
    for (int i = 1; i < 255; ++i) {
      palette[static_cast<std::size_t>(i)] = {static_cast<u8>((i * 3 + n) % 64),
                                              static_cast<u8>((i + 2 * n) % 64),
                                              static_cast<u8>((i * 5) % 64), 0};
    }
    Vsetpal(palette.data());
  }
  // What the terminal should show for the screen as it is now.
  std::vector<CellColours> expected(TerminalSize size) {
    platform::Frame f;
    machine_.vga().scan_out(f);
    Picture p;
    p.resize(size.columns, size.rows);
    std::vector<CellColours> cells;
    p.render(f, cells);
    return cells;
  }
  void expect_shows(const TerminalModel& model, TerminalSize size, int tolerance) {
    const auto want = expected(size);
    for (int r = 0; r < size.rows; ++r) {
      for (int c = 0; c < size.columns; ++c) {
        const auto& w = want[static_cast<std::size_t>(r * size.columns + c)];
        const auto& g = model.at(c, r);
        for (auto [a, b] : {std::pair{w.top, g.top}, std::pair{w.bottom, g.bottom}}) {
          ASSERT_LE(std::abs(red(a) - red(b)), tolerance) << c << "," << r;
          ASSERT_LE(std::abs(green(a) - green(b)), tolerance) << c << "," << r;
          ASSERT_LE(std::abs(blue(a) - blue(b)), tolerance) << c << "," << r;
        }
      }
    }
  }

  platform::VirtualClock clock_;
  platform::Machine machine_;
  platform::Installed installed_;
  FakeLink link_;
  int quits_ = 0;
  TerminalHost host_{link_, ColourMode::TrueColour, 4, [this] { ++quits_; }};
};

TEST_F(TerminalHostTest, PictureScreenFromOpenToCloseShowingEachFrame) {
  link_.terminal = {100, 30};
  open_with_picture();
  EXPECT_EQ(link_.enters, 1);
  for (int n = 0; n < 5; ++n) frame(n);
  waitvrt();  // the last upload reaches the terminal at the next frame boundary
  TerminalModel model(100, 30);
  ASSERT_TRUE(model.apply(link_.output));
  EXPECT_TRUE(model.in_alternate_screen());
  EXPECT_TRUE(model.cursor_hidden());
  expect_shows(model, link_.terminal, 4);
  EXPECT_GE(host_.stats().pictures, 5u);
  EXPECT_EQ(host_.stats().skipped, 0u);

  Vclose();
  ASSERT_TRUE(model.apply(link_.output.substr(link_.output.rfind(Tty::leave_sequence()))));
  EXPECT_EQ(link_.leaves, 1);
  EXPECT_FALSE(model.in_alternate_screen());
  EXPECT_FALSE(model.cursor_hidden());
  EXPECT_FALSE(host_.showing());
}

TEST_F(TerminalHostTest, ASlowTerminalGetsFewerPicturesNeverAQueue) {
  link_.terminal = {160, 50};
  link_.clock = &clock_;
  link_.bytes_per_refresh = 4000;  // far less than a picture per frame
  open_with_picture();
  std::size_t largest_backlog = 0;
  for (int n = 0; n < 60; ++n) {
    frame(n);
    largest_backlog = std::max<std::size_t>(largest_backlog, host_.stats().bytes - link_.written);
  }
  EXPECT_GT(host_.stats().skipped, 0u);
  EXPECT_LT(host_.stats().pictures, 60u);
  // Never more than one picture waiting: 160x50 cells can not take more than ~40 bytes each.
  EXPECT_LT(largest_backlog, 160u * 50u * 40u);
  // Once the terminal keeps up again, it shows the latest frame.
  link_.clock = nullptr;
  frame(60);
  waitvrt();
  TerminalModel model(160, 50);
  ASSERT_TRUE(model.apply(link_.output));
  EXPECT_EQ(model.synchronized_depth(), 0);
  expect_shows(model, link_.terminal, 4);
}

TEST_F(TerminalHostTest, ResizingRefitsThePictureAtTheNextFrame) {
  link_.terminal = {120, 40};
  link_.clock = &clock_;
  link_.bytes_per_refresh = 5000;
  open_with_picture();
  frame(0);
  frame(1);
  // The terminal changes size while a picture is still on its way.
  link_.terminal = {60, 40};
  link_.resized = true;
  link_.clock = nullptr;
  const std::size_t mark = link_.output.size();
  waitvrt();
  EXPECT_EQ(host_.picture().area(), (picture::Rect{0, 17, 60, 45}));
  frame(2);
  waitvrt();
  // Everything sent is well formed (the cut picture ends cleanly)...
  TerminalModel whole(120, 40);
  ASSERT_TRUE(whole.apply(link_.output));
  EXPECT_EQ(whole.synchronized_depth(), 0);
  // ... and the pictures drawn since cover the terminal at its new size.
  const std::size_t first = link_.output.find("\x1b[?2026h", mark);
  ASSERT_NE(first, std::string::npos);
  TerminalModel model(60, 40);
  ASSERT_TRUE(model.apply(std::string_view(link_.output).substr(first)));
  expect_shows(model, link_.terminal, 4);
}

TEST_F(TerminalHostTest, AfterAStopThePictureScreenComesBackWhole) {
  link_.terminal = {100, 30};
  link_.clock = &clock_;
  link_.bytes_per_refresh = 3000;
  open_with_picture();
  frame(0);
  frame(1);
  // Stopped in the middle of a picture and continued: the terminal was the shell's meanwhile.
  link_.resumed = true;
  link_.clock = nullptr;
  const std::size_t mark = link_.output.size();
  machine_.kbhit();
  EXPECT_EQ(link_.enters, 2);
  // The picture screen is entered again before anything else, and the rest of the old picture is
  // not sent.
  EXPECT_EQ(link_.output.find(Tty::enter_sequence(), mark), mark);
  frame(2);
  waitvrt();
  TerminalModel model(100, 30);
  ASSERT_TRUE(model.apply(std::string_view(link_.output).substr(mark)));
  EXPECT_TRUE(model.in_alternate_screen());
  expect_shows(model, link_.terminal, 4);
}

TEST_F(TerminalHostTest, KeysReachTheKeyboardAsTheConsoleReadsThem) {
  open_with_picture();
  link_.input = "\x1b[A1\x1bOP";
  EXPECT_TRUE(machine_.kbhit());
  EXPECT_EQ(machine_.getch(), 0);
  EXPECT_EQ(machine_.getch(), 72);
  EXPECT_EQ(machine_.getch(), 49);
  EXPECT_EQ(machine_.getch(), 0);
  EXPECT_EQ(machine_.getch(), 59);

  link_.input = "\x1b";
  EXPECT_FALSE(machine_.kbhit());  // could still be the start of a sequence
  link_.now += KeyDecoder::kEscapeTimeoutMs;
  EXPECT_TRUE(machine_.kbhit());
  EXPECT_EQ(machine_.getch(), 27);
  EXPECT_EQ(quits_, 0);

  link_.input = "\x1a";
  machine_.kbhit();
  EXPECT_EQ(link_.suspends, 1);
  EXPECT_EQ(quits_, 0);

  link_.input = "\x03";
  machine_.kbhit();
  EXPECT_EQ(quits_, 1);
}

TEST_F(TerminalHostTest, AClosedTerminalEndsTheRunOnce) {
  open_with_picture();
  frame(0);
  link_.gone = true;
  for (int n = 1; n < 5; ++n) frame(n);
  machine_.kbhit();
  EXPECT_EQ(quits_, 1);
}

TEST_F(TerminalHostTest, TwoHundredFiftySixColourModeSendsOnlyPaletteCodes) {
  TerminalHost host(link_, ColourMode::Palette256, 0, nullptr);
  link_.terminal = {90, 30};
  machine_.add_host(host);
  Vopen(0);
  for (int x = 0; x < 320; ++x) Vputpixel(static_cast<i16>(x), 100, static_cast<i16>(x % 254 + 1));
  frame(0);
  frame(1);
  waitvrt();
  TerminalModel model(90, 30);
  ASSERT_TRUE(model.apply(link_.output));
  EXPECT_TRUE(model.saw_palette());
  EXPECT_FALSE(model.saw_truecolour());
  const auto want = expected(link_.terminal);
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 90; ++c) {
      const auto& w = want[static_cast<std::size_t>(r * 90 + c)];
      ASSERT_EQ(model.at(c, r),
                (CellColours{dithered_256(w.top, c, 2 * r), dithered_256(w.bottom, c, 2 * r + 1)}))
          << c << "," << r;
    }
  }
}

}  // namespace
}  // namespace glimmora::hosts::term
