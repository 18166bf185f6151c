#include <gtest/gtest.h>

#include <vector>

#include "hosts/recorder/capture.h"
#include "platform/machine.h"

namespace glimmora::hosts::recorder {
namespace {

using platform::kRefreshTicks;
using platform::kTicksPerMillisecond;

struct Seen {
  Ticks start;
  std::uint8_t pixel;  // pixel (0, 0)
  std::uint8_t red1;   // red of DAC entry 1
  std::uint64_t serial;
};

struct Recording : PictureSink {
  void change(Ticks start, const Picture& picture) override {
    seen.push_back({start, picture.pixels->indexes[0], picture.dac[1].r, picture.pixels->serial});
  }
  std::vector<Seen> seen;
};

// Drives a machine the way the program does: Mode X, palette uploads at retraces, pixels in pages.
class Screen {
 public:
  Screen() : machine(clock) {}

  void open() {
    machine.set_mode(0x13);
    machine.outp(0x3C4, 0x04);
    machine.outp(0x3C5, 0x06);  // unchained
    machine.outp(0x3D4, 0x17);
    machine.outp(0x3D5, 0xE3);  // byte addressing
    machine.outp(0x3D4, 0x14);
    machine.outp(0x3D5, 0x00);  // doubleword addressing off
    machine.outp(0x3C4, 0x02);
  }
  void upload(std::uint8_t red1) {
    machine.outp(0x3C8, 0);
    for (int i = 0; i < 256; ++i) {
      machine.outp(0x3C9, i == 1 ? red1 : 0);
      machine.outp(0x3C9, 0);
      machine.outp(0x3C9, 0);
    }
  }
  // Pixel (0, 0) of the page starting at `start`.
  void pixel(std::uint16_t start, std::uint8_t value) {
    machine.outp(0x3C5, 1);
    machine.write_memory(start, value);
  }
  void show(std::uint16_t start) {
    machine.outp(0x3D4, 0x0C);
    machine.outp(0x3D5, static_cast<std::uint8_t>(start >> 8));
    machine.outp(0x3D4, 0x0D);
    machine.outp(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
  }
  void at_refresh(int n) { machine.advance_to(n * kRefreshTicks); }

  platform::VirtualClock clock;
  platform::Machine machine;
};

TEST(Capture, EachRefreshShowsWhatTheRetraceBeforeItLeft) {
  Screen screen;
  Recording rec;
  Capture capture(rec, std::nullopt);
  screen.machine.add_host(capture);

  screen.machine.advance_to(10 * kTicksPerMillisecond);  // the banner's wait
  screen.open();
  EXPECT_TRUE(capture.started());
  // Display time starts at refresh 1 (the first after the mode set).
  screen.at_refresh(1);
  screen.upload(10);  // shown from refresh 1
  screen.pixel(0, 3);
  screen.at_refresh(2);
  screen.upload(10);       // the same colours again: no change
  screen.pixel(16000, 9);  // into the hidden page: no change either
  screen.at_refresh(4);    // refresh 3 passes without an upload
  screen.upload(20);
  screen.show(16000);  // the other page, with pixel 9
  screen.at_refresh(5);
  screen.upload(30);
  // The program ends 12 ms into refresh 5: the last picture counts up to then.
  screen.machine.advance_to(5 * kRefreshTicks + 12 * kTicksPerMillisecond);
  screen.machine.set_mode(0x03);

  ASSERT_TRUE(capture.ended());
  EXPECT_EQ(capture.recorded(), 4 * kRefreshTicks + 12 * kTicksPerMillisecond);
  ASSERT_EQ(rec.seen.size(), 3u);
  EXPECT_EQ(rec.seen[0].start, 0);
  EXPECT_EQ(rec.seen[0].pixel, 3);
  EXPECT_EQ(rec.seen[0].red1, 10);
  EXPECT_EQ(rec.seen[1].start, 3 * kRefreshTicks);  // refresh 4, the first with the other page
  EXPECT_EQ(rec.seen[1].pixel, 9);
  EXPECT_EQ(rec.seen[1].red1, 20);
  EXPECT_NE(rec.seen[1].serial, rec.seen[0].serial);
  EXPECT_EQ(rec.seen[2].start, 4 * kRefreshTicks);
  EXPECT_EQ(rec.seen[2].red1, 30);
  EXPECT_EQ(rec.seen[2].serial, rec.seen[1].serial) << "a palette change keeps the pixels shared";
  EXPECT_EQ(capture.last().dac[1].r, 30);
}

TEST(Capture, StopsAtTheLengthAndAsksTheRunToEndOnce) {
  Screen screen;
  Recording rec;
  const Ticks length = 2 * kRefreshTicks + kRefreshTicks / 2;
  Capture capture(rec, length);
  int asked = 0;
  capture.on_length = [&] { ++asked; };
  screen.machine.add_host(capture);
  screen.open();  // at time 0: display time starts at once
  for (int n = 1; n <= 6; ++n) {
    screen.at_refresh(n);
    screen.upload(static_cast<std::uint8_t>(n));
  }
  screen.machine.set_mode(0x03);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(capture.recorded(), length);
  // Refreshes 0, 1, 2 (the last only half): uploads made at retraces 0 (none), 1 and 2.
  ASSERT_EQ(rec.seen.size(), 3u);
  EXPECT_EQ(rec.seen[0].start, 0);
  EXPECT_EQ(rec.seen[0].red1, 0);
  EXPECT_EQ(rec.seen[1].start, kRefreshTicks);
  EXPECT_EQ(rec.seen[1].red1, 1);
  EXPECT_EQ(rec.seen[2].start, 2 * kRefreshTicks);
  EXPECT_EQ(rec.seen[2].red1, 2);
}

TEST(Capture, IgnoresTheTextScreenBeforeTheProgramOpensItsOwn) {
  Screen screen;
  Recording rec;
  Capture capture(rec, std::nullopt);
  screen.machine.add_host(capture);
  screen.at_refresh(3);
  EXPECT_FALSE(capture.started());
  EXPECT_TRUE(rec.seen.empty());
}

}  // namespace
}  // namespace glimmora::hosts::recorder
