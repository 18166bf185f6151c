// What a host is given by the machine: the picture and its colours with what changed worked out
// once, keys in, console text and the stop request.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace glimmora::platform {
namespace {

// The VGA's index ports for the sequencer, the CRT controller and the DAC, and the DAC's data
// port.
constexpr std::uint16_t kSeqIndex = 0x3C4, kCrtcIndex = 0x3D4, kDacIndex = 0x3C8, kDacData = 0x3C9;

// The order of the members matters: the machine holds on to the clock and Installed takes the
// machine, so each must be built after the one it needs and destroyed before it.
struct ContractTest : ::testing::Test {
  VirtualClock clock;
  Machine machine{clock};
  Installed installed{machine};
  Screen& screen = machine.screen();

  // Mode X: unchained, byte addressing, all planes.
  void mode_x() {
    dos::int10_set_mode(0x13);
    // A word written to an index port carries the register number in its low byte and the value in
    // its high byte: 0x0604 puts 6 into register 4.
    dos::outpw(kSeqIndex, 0x0604);
    dos::outpw(kCrtcIndex, 0xE317);
    dos::outpw(kCrtcIndex, 0x0014);
    dos::outpw(kSeqIndex, 0x0F02);
  }
  void start_address(std::uint16_t start) {
    // The start address is split over two registers. For 16000, which is 0x3E80, the words are
    // 0x3E0C for the high byte and 0x800D for the low one.
    dos::outpw(kCrtcIndex, static_cast<std::uint16_t>((start & 0xFF00) | 0x0C));
    dos::outpw(kCrtcIndex, static_cast<std::uint16_t>((start & 0xFF) << 8 | 0x0D));
  }
  void upload(std::uint8_t red_of_1) {
    // The index is set once and then moves on by itself after each red, green and blue, so the 768
    // data writes fill all 256 colours. Only the red of colour 1 varies.
    dos::outp(kDacIndex, 0);
    for (int i = 0; i < 256; ++i) {
      dos::outp(kDacData, i == 1 ? red_of_1 : 0);
      dos::outp(kDacData, 0);
      dos::outp(kDacData, 0);
    }
  }
};

TEST_F(ContractTest, OnlyWhatTheScreenShowsCountsAsAChange) {
  mode_x();
  ChangeTracker tracker;
  ChangeTracker other;
  const Changes first = tracker.look(screen);
  EXPECT_TRUE(first.pixels && first.palette) << "a first look reports everything";

  struct Step {
    const char* what;
    void (*act)(ContractTest&);
    bool pixels;
    bool palette;
  };
  // The steps build on each other and must stay in this order. The 9 written to the hidden page
  // goes unreported at first, and counts as a change only when the start address moves to 16000
  // and it replaces the 7 on screen.
  const Step steps[] = {
      {"nothing", [](ContractTest&) {}, false, false},
      {"a pixel on the hidden page", [](ContractTest&) { dos::video_segment_a000[16000] = 9; }, false, false},
      {"a pixel on the shown page", [](ContractTest&) { dos::video_segment_a000[0] = 7; }, true, false},
      {"the same pixel value again", [](ContractTest&) { dos::video_segment_a000[0] = 7; }, false, false},
      {"the hidden page shown", [](ContractTest& t) { t.start_address(16000); }, true, false},
      {"an upload of new colours", [](ContractTest& t) { t.upload(33); }, false, true},
      {"an upload of the same colours", [](ContractTest& t) { t.upload(33); }, false, false},
      {"colours and pixels",
       [](ContractTest& t) {
         t.upload(34);
         dos::video_segment_a000[16000] = 1;
       },
       true, true},
  };
  for (const Step& step : steps) {
    step.act(*this);
    const Changes changes = tracker.look(screen);
    EXPECT_EQ(changes.pixels, step.pixels) << step.what;
    EXPECT_EQ(changes.palette, step.palette) << step.what;
  }
  const Frame& frame = screen.look();
  EXPECT_EQ(frame.pixels[0], 1);  // the page at 16000 is on screen
  EXPECT_EQ(frame.dac[1].r, 34);

  // Another host that looked only at the start still learns of everything since.
  const Changes late = other.look(screen);
  EXPECT_TRUE(late.pixels && late.palette);
  // With nothing done since the last look there is nothing to report. After forget() the same
  // unchanged screen counts as new again.
  EXPECT_FALSE(other.look(screen).any());
  other.forget();
  EXPECT_TRUE(other.look(screen).pixels);
}

TEST_F(ContractTest, HostsHearTheConsoleAndTheModeAndUploads) {
  struct Listener final : Host {
    void mode_set(Screen&, DisplayMode mode, Ticks now) override {
      modes.push_back(mode);
      times.push_back(now);
    }
    void palette_uploaded(const std::array<Rgb6, 256>& dac) override { reds.push_back(dac[1].r); }
    void console_text(std::string_view text, int colour) override {
      texts.emplace_back(text);
      colours.push_back(colour);
    }
    std::vector<DisplayMode> modes;
    std::vector<Ticks> times;
    std::vector<int> reds;
    std::vector<std::string> texts;
    std::vector<int> colours;
  } listener;
  machine.add_host(listener);
  // Console output goes to a temporary file, which keeps it out of the test's own output; the
  // listener gets the text all the same.
  std::FILE* out = std::tmpfile();
  machine.console().out = out;
  // Plain printf has no colour of its own and is reported with -1, while cprintf carries the 14
  // set by textcolor.
  dos::printf("plain %d", 1);
  dos::textcolor(14);
  dos::cprintf("yellow");
  // Moves the virtual clock on before the first mode set, so that its time can be checked exactly
  // as 10 milliseconds' worth of ticks.
  dos::delay(10);
  dos::int10_set_mode(0x13);
  // An upload is 768 data writes but must reach the host as one call with the finished palette,
  // hence exactly two reds, 5 and 6.
  upload(5);
  upload(6);
  dos::int10_set_mode(3);
  std::fclose(out);
  EXPECT_EQ(listener.texts, (std::vector<std::string>{"plain 1", "yellow"}));
  EXPECT_EQ(listener.colours, (std::vector<int>{-1, 14}));
  EXPECT_EQ(listener.modes, (std::vector<DisplayMode>{DisplayMode::Graphics, DisplayMode::Text}));
  EXPECT_EQ(listener.times.front(), 10 * kTicksPerMillisecond);
  EXPECT_EQ(listener.reds, (std::vector<int>{5, 6}));
}

TEST_F(ContractTest, AStopRequestPutsEscapeAheadOfWaitingKeysAtEveryKeyTest) {
  struct Typist final : Host {
    void poll_keys(Keyboard& keyboard) override {
      // Types a single key, however often the machine polls; a second 'a' would blur what the test
      // says about the queue.
      if (!typed) keyboard.push('a');
      typed = true;
    }
    bool typed = false;
  } typist;
  machine.add_host(typist);
  // This key test polls the host, so the 'a' is already waiting when the stop is requested.
  EXPECT_TRUE(dos::kbhit());
  machine.request_stop();
  EXPECT_TRUE(machine.stop_requested());
  EXPECT_EQ(dos::getch(), 27);
  EXPECT_EQ(dos::getch(), 27) << "the stop stays: every key test finds Escape first";
  // Clearing the stop uncovers the 'a', which shows that Escape went ahead of the queue without
  // emptying it.
  machine.stop_request().clear();
  EXPECT_EQ(dos::getch(), 'a');
}

TEST(RealClockStop, AStopEndsAWaitAtOnce) {
  RealClock clock;
  system::StopRequest stop;
  // Requested before the wait begins, so the wait has to notice a stop that is already set. One
  // second's worth of ticks is the limit below, far less than the minute asked for.
  stop.request();
  const Ticks start = clock.now();
  clock.wait_until(start + 60 * kDotClockHz, stop);  // a minute, were it not stopped
  EXPECT_LT(clock.now() - start, kDotClockHz);
}

}  // namespace
}  // namespace glimmora::platform
