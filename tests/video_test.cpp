// The Mode X display module on the virtual VGA: set-up and clear, pixel addressing, pages, palette
// upload and the retrace wait.
#include "core/VIDEO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace glimmora {
namespace {

using platform::Frame;
using platform::Rgb6;

struct VideoTest : ::testing::Test {
  platform::VirtualClock clock;
  platform::Machine machine{clock};
  platform::Installed installed{machine};
  platform::Vga& vga = machine.vga();

  VideoTest() { reset_video(); }

  // Every byte of every plane set to `value`, written unchained through all planes.
  void fill_planes(std::uint8_t value) {
    dos::outpw(0x3C4, 0x0604);
    dos::outpw(0x3C4, 0x0F02);
    dos::fmemset(dos::video_segment_a000, value, 65535);
    dos::video_segment_a000[65535] = value;
  }
  int nonzero_bytes() const {
    int n = 0;
    for (int p = 0; p < 4; ++p) {
      for (std::uint32_t a = 0; a < 65536; ++a) n += vga.plane(p, static_cast<std::uint16_t>(a)) != 0;
    }
    return n;
  }
};

TEST_F(VideoTest, OpenSetsModeXAndClearsAllVideoMemory) {
  fill_planes(0xAA);
  Vopen(0);
  EXPECT_EQ(vga.mode(), platform::DisplayMode::Graphics);
  EXPECT_EQ(vga.sequencer(4), 0x06);  // chain-4 off, odd/even off
  EXPECT_EQ(vga.crtc(0x17), 0xE3);    // byte addressing
  EXPECT_EQ(vga.crtc(0x14), 0x00);    // doubleword addressing off
  EXPECT_EQ(vga.sequencer(2), 0x0F);
  EXPECT_EQ(vga.start_address(), 0);
  EXPECT_EQ(nonzero_bytes(), 0);
  EXPECT_EQ(screenHeight, 200);
  EXPECT_EQ(bytesPerLine, 80);
  EXPECT_EQ(activeStart, 0);
}

TEST_F(VideoTest, TheModeSetAloneLeavesMostOfTheMemory) {
  // The clear is the module's own work: the BIOS mode set reaches a quarter of the bytes.
  fill_planes(0xAA);
  dos::int10_set_mode(0x13);
  EXPECT_EQ(nonzero_bytes(), 3 * 65536);
}

TEST_F(VideoTest, ModeStateIsZeroUntilSetUp) {
  EXPECT_EQ(screenHeight, 0);
  EXPECT_EQ(bytesPerLine, 0);
  EXPECT_EQ(activeStart, 0);
  EXPECT_EQ(activePage, 0);
  EXPECT_EQ(visiblePage, 1);
  EXPECT_EQ(Vgetmaxx(), 319);
  EXPECT_EQ(Vgetmaxy(), 199);
}

TEST_F(VideoTest, PixelsOfOneAddressLandInFourPlanes) {
  Vopen(0);
  Vswitch();  // page 1 is the drawing page
  for (i16 x = 0; x < 4; ++x) Vputpixel(x, 0, static_cast<i16>(11 + x));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(vga.plane(p, 16000), 11 + p) << p;
    EXPECT_EQ(vga.plane(p, 16001), 0) << p;
    EXPECT_EQ(vga.plane(p, 15999), 0) << p;
  }
  EXPECT_EQ(vga.sequencer(2), 0x08);  // the mask of the last pixel's plane stays
}

TEST_F(VideoTest, PixelAddressIsStartPlusLinePlusQuarterX) {
  struct Case {
    i16 page, x, y;
    int plane;
    std::uint16_t address;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},         {0, 5, 0, 1, 1},         {0, 319, 199, 3, 15999},
      {1, 4, 1, 0, 16081},     {1, 319, 199, 3, 31999}, {2, 10, 3, 2, 32242},
      {3, 319, 199, 3, 63999}, {4, 0, 0, 0, 64000},     {4, 319, 199, 3, 14463},  // page 4 wraps
  };
  Vopen(0);
  std::uint8_t colour = 1;
  for (const Case& c : cases) {
    setActivePage(c.page);
    Vputpixel(c.x, c.y, colour);
    EXPECT_EQ(vga.plane(c.plane, c.address), colour) << c.page << " " << c.x << " " << c.y;
    EXPECT_EQ(vga.sequencer(2), 1 << c.plane);
    ++colour;
  }
}

TEST_F(VideoTest, PutPixelWritesTheLowByteOfTheColour) {
  Vopen(0);
  Vputpixel(2, 0, 0x1FE);
  Vputpixel(3, 0, -1);
  EXPECT_EQ(vga.plane(2, 0), 0xFE);
  EXPECT_EQ(vga.plane(3, 0), 0xFF);
}

TEST_F(VideoTest, AfterOpenDrawingIsSeenAtOnce) {
  Vopen(0);
  Vputpixel(7, 3, 200);
  Frame frame;
  vga.scan_out(frame);
  EXPECT_EQ(frame.pixels[3 * 320 + 7], 200);
}

TEST_F(VideoTest, SwitchTradesDrawingAndVisiblePage) {
  Vopen(0);
  Vputpixel(1, 1, 5);  // into page 0, on screen

  Vswitch();  // the first switch is not a no-op
  EXPECT_EQ(activePage, 1);
  EXPECT_EQ(visiblePage, 0);
  EXPECT_EQ(activeStart, 16000);
  EXPECT_EQ(vga.start_address(), 0);
  Vputpixel(1, 1, 9);  // into page 1, hidden
  Frame frame;
  vga.scan_out(frame);
  EXPECT_EQ(frame.pixels[321], 5);

  Vswitch();
  EXPECT_EQ(activePage, 0);
  EXPECT_EQ(visiblePage, 1);
  EXPECT_EQ(activeStart, 0);
  EXPECT_EQ(vga.crtc(0x0C), 0x3E);
  EXPECT_EQ(vga.crtc(0x0D), 0x80);
  vga.scan_out(frame);
  EXPECT_EQ(frame.pixels[321], 9);

  Vswitch();
  EXPECT_EQ(vga.start_address(), 0);
  EXPECT_EQ(activeStart, 16000);
}

TEST_F(VideoTest, ActiveStartIsOnlyAVariable) {
  Vopen(0);
  setActiveStart(1234);
  EXPECT_EQ(activeStart, 1234);
  EXPECT_EQ(vga.start_address(), 0);
  setVisibleStart(0xBEEF);
  EXPECT_EQ(vga.start_address(), 0xBEEF);
  EXPECT_EQ(activeStart, 1234);
}

TEST_F(VideoTest, CloseReturnsToText) {
  Vopen(0);
  Vclose();
  EXPECT_EQ(vga.mode(), platform::DisplayMode::Text);
}

TEST_F(VideoTest, RetraceWaitReturnsAtTheStartOfTheNextRetrace) {
  constexpr platform::Ticks R = platform::kRefreshTicks;
  const struct {
    platform::Ticks from, to;
  } cases[] = {
      {1, R},                                // during a retrace: that one ends first
      {R + platform::kRetraceTicks, 2 * R},  // just after a retrace
      {3 * R - 1, 3 * R},                    // just before one
      {3 * R, 4 * R},                        // at the start of one
  };
  for (const auto& c : cases) {
    clock.wait_until(c.from, system::StopRequest{});
    dos::outp(0x3C8, 0);
    waitvrt();
    EXPECT_EQ(clock.now(), c.to) << c.from;
  }
  waitvrt();  // straight after another wait, still in that retrace
  EXPECT_EQ(clock.now(), 5 * R);
}

TEST_F(VideoTest, UploadSendsThreeBytesPerEntryInOrderAndNeverTheFourth) {
  Vopen(0);
  PAL pal[256];
  for (int i = 0; i < 256; ++i) {
    pal[i] = PAL{lo8(i % 64), lo8((i / 4) % 64), lo8(63 - i % 64), lo8(0xC0 | i)};  // spare above 63
  }
  Vsetpal(pal);
  EXPECT_EQ(vga.uploads(), 1u);
  EXPECT_EQ(vga.dac_write_index(), 0);  // exactly 768 bytes: the index went round once
  EXPECT_EQ(vga.dac_wide_writes(), 0u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(vga.dac()[static_cast<std::size_t>(i)], (Rgb6{pal[i].red, pal[i].green, pal[i].blue})) << i;
  }
}

TEST_F(VideoTest, ValuesAboveSixBitsAreSentUnclamped) {
  Vopen(0);
  PAL pal[256] = {};
  pal[4] = PAL{64, 65, 255, 0};
  Vsetpal(pal);
  EXPECT_EQ(vga.dac_wide_writes(), 3u);
  EXPECT_EQ(vga.dac()[4], (Rgb6{0, 1, 63}));  // the DAC keeps the low six bits
}

TEST_F(VideoTest, UploadsAreAtLeastOneRefreshApart) {
  struct Times : platform::Host {
    std::vector<platform::Ticks> at;
    void palette_uploaded(const std::array<platform::Rgb6, 256>&) override {
      platform::Machine& m = platform::current();
      at.push_back(m.clock().now());
    }
  } times;
  machine.add_host(times);
  Vopen(0);
  PAL pal[256] = {};
  for (int i = 0; i < 5; ++i) Vsetpal(pal);
  dos::delay(20);
  Vsetpal(pal);
  ASSERT_EQ(times.at.size(), 6u);
  for (std::size_t i = 0; i < times.at.size(); ++i) {
    EXPECT_EQ(times.at[i] % platform::kRefreshTicks, 0) << "starts at a retrace";
    if (i > 0) {
      EXPECT_GE(times.at[i] - times.at[i - 1], platform::kRefreshTicks) << i;
    }
  }
  EXPECT_EQ(times.at[1] - times.at[0], platform::kRefreshTicks);
  // 20 ms is 1.4 refreshes: the next retrace after it is the second one.
  EXPECT_EQ(times.at[5] - times.at[4], 2 * platform::kRefreshTicks);
}

}  // namespace
}  // namespace glimmora
