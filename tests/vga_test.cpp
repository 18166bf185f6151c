// The virtual VGA at register level: sequencer, CRT controller, DAC, planes, the BIOS mode set and
// scan-out, and the machine's retrace timing and frame delivery.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace glimmora::platform {
namespace {

// Each test programs the card as a DOS program would, with port writes, BIOS mode sets and bytes
// stored in the video segment, then reads the outcome from the Vga object or a scanned-out frame.
// Hosts added to the machine record what it announces: mode sets, palette uploads and retraces.
// Time is virtual and moves when a test waits or delays, so tick counts can be compared exactly.
constexpr std::uint16_t kSeqIndex = 0x3C4, kCrtcIndex = 0x3D4, kDacIndex = 0x3C8, kDacData = 0x3C9;

// The order of the members matters: the machine is built on the clock, and the installation and
// the vga reference on the machine.
struct VgaTest : ::testing::Test {
  VirtualClock clock;
  Machine machine{clock};
  Installed installed{machine};
  Vga& vga = machine.vga();

  void unchained_all_planes() {
    dos::outpw(kSeqIndex, 0x0604);
    dos::outpw(kSeqIndex, 0x0F02);
  }
  void map_mask(std::uint8_t mask) { dos::outpw(kSeqIndex, static_cast<std::uint16_t>(mask << 8 | 0x02)); }
  // The address is split over two registers, high byte in 0x0C and low byte in 0x0D: 0x3E80 goes
  // out as 0x3E0C and 0x800D.
  void start_address(std::uint16_t start) {
    dos::outpw(kCrtcIndex, static_cast<std::uint16_t>((start & 0xFF00) | 0x0C));
    dos::outpw(kCrtcIndex, static_cast<std::uint16_t>((start & 0xFF) << 8 | 0x0D));
  }
};

TEST_F(VgaTest, SixteenBitWritesSelectARegisterAndFillIt) {
  // The low byte names the register and the high byte is its value, so 0x0604 puts 0x06 into
  // sequencer register 4.
  dos::outpw(kSeqIndex, 0x0604);
  dos::outpw(kCrtcIndex, 0xE317);
  dos::outpw(kCrtcIndex, 0x0014);
  EXPECT_EQ(vga.sequencer(4), 0x06);
  EXPECT_EQ(vga.crtc(0x17), 0xE3);
  EXPECT_EQ(vga.crtc(0x14), 0x00);
  start_address(0x3E80);
  EXPECT_EQ(vga.crtc(0x0C), 0x3E);
  EXPECT_EQ(vga.crtc(0x0D), 0x80);
  EXPECT_EQ(vga.start_address(), 16000);
}

TEST_F(VgaTest, MemoryWritesReachThePlanesOfTheMapMask) {
  dos::int10_set_mode(0x13);
  unchained_all_planes();
  const struct {
    std::uint8_t mask;
    bool planes[4];
  } cases[] = {{0x1, {true, false, false, false}}, {0x2, {false, true, false, false}},
               {0x5, {true, false, true, false}},  {0x8, {false, false, false, true}},
               {0xF, {true, true, true, true}},    {0x0, {false, false, false, false}}};
  std::uint16_t address = 100;
  for (const auto& c : cases) {
    map_mask(c.mask);
    dos::video_segment_a000[address] = 0x5A;
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(vga.plane(p, address), c.planes[p] ? 0x5A : 0x00) << "mask " << int(c.mask) << " plane " << p;
    }
    // A fresh address for each case: a plane outside the mask must read 0 there, not a 0x5A left
    // by an earlier case.
    ++address;
  }
}

TEST_F(VgaTest, BlockFillHonoursTheMapMaskAndWrapsInTheSegment) {
  dos::int10_set_mode(0x13);
  unchained_all_planes();
  map_mask(0x6);
  dos::fmemset(dos::VideoPointer(65530), 0x77, 10);  // 65530..65535, then 0..3
  for (int p = 0; p < 4; ++p) {
    const std::uint8_t want = (p == 1 || p == 2) ? 0x77 : 0;
    for (int a : {65530, 65535, 0, 3})
      EXPECT_EQ(vga.plane(p, static_cast<std::uint16_t>(a)), want) << p << " " << a;
    // The neighbours just past both ends of the fill must stay untouched.
    EXPECT_EQ(vga.plane(p, 4), 0) << p;
    EXPECT_EQ(vga.plane(p, 65529), 0) << p;
  }
}

TEST_F(VgaTest, Mode13hIsChainedAndClearsOnlyWhatTheChainedWindowReaches) {
  // Fill every byte of every plane first.
  unchained_all_planes();
  dos::fmemset(dos::video_segment_a000, 0xAA, 65535);
  // The fill of 65535 bytes ends at offset 65534, so the last byte needs its own write.
  dos::video_segment_a000[65535] = 0xAA;

  dos::int10_set_mode(0x13);
  EXPECT_EQ(vga.mode(), DisplayMode::Graphics);
  EXPECT_EQ(vga.sequencer(4) & 0x08, 0x08);  // chain-4
  EXPECT_EQ(vga.sequencer(2), 0x0F);
  EXPECT_EQ(vga.start_address(), 0);
  // Chained, the window reaches only plane addresses that are multiples of 4. So 0 and 65532 are
  // cleared, while 1 and 65535 keep the 0xAA.
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(vga.plane(p, 0), 0);
    EXPECT_EQ(vga.plane(p, 65532), 0);
    EXPECT_EQ(vga.plane(p, 1), 0xAA);
    EXPECT_EQ(vga.plane(p, 65535), 0xAA);
  }

  // Chained: byte a of the window is pixel a of the 320-wide screen.
  dos::video_segment_a000[0] = 1;
  dos::video_segment_a000[1] = 2;
  dos::video_segment_a000[3] = 4;
  dos::video_segment_a000[320 * 5 + 7] = 9;
  Frame frame;
  vga.scan_out(frame);
  EXPECT_EQ(frame.pixels[0], 1);
  EXPECT_EQ(frame.pixels[1], 2);
  EXPECT_EQ(frame.pixels[2], 0);
  EXPECT_EQ(frame.pixels[3], 4);
  EXPECT_EQ(frame.pixels[320 * 5 + 7], 9);
  // Offset 1607 is 3 past a multiple of 4, so it lands in plane 3 at address 1604.
  EXPECT_EQ(vga.plane(3, 320 * 5 + 4), 9);
}

TEST_F(VgaTest, ModeThreeIsText) {
  std::vector<DisplayMode> seen;
  struct Recorder : Host {
    // A local struct cannot use the test's local variables directly, hence the pointer.
    std::vector<DisplayMode>* seen;
    void mode_set(Screen&, DisplayMode mode, Ticks) override { seen->push_back(mode); }
  } recorder;
  recorder.seen = &seen;
  machine.add_host(recorder);
  dos::int10_set_mode(0x13);
  dos::int10_set_mode(0x03);
  EXPECT_EQ(vga.mode(), DisplayMode::Text);
  EXPECT_EQ(seen, (std::vector<DisplayMode>{DisplayMode::Graphics, DisplayMode::Text}));
}

TEST_F(VgaTest, ScanOutShowsPlanesLeftToRightFromTheStartAddress) {
  dos::int10_set_mode(0x13);
  dos::outpw(kSeqIndex, 0x0604);
  dos::outpw(kCrtcIndex, 0xE317);
  dos::outpw(kCrtcIndex, 0x0014);
  // Plane p of address a holds (a * 4 + p) mod 251, a pattern that differs in every pixel nearby.
  for (int p = 0; p < 4; ++p) {
    // One plane at a time, since a write stores the same byte in every plane the mask selects.
    map_mask(static_cast<std::uint8_t>(1 << p));
    for (std::uint32_t a = 0; a < 65536; ++a) {
      // Modulo 256 would make starts 0 and 16000 look alike, because 16000 * 4 is a multiple of
      // 256; modulo 251 they differ by 246.
      dos::video_segment_a000[static_cast<std::uint16_t>(a)] =
          static_cast<std::uint8_t>((a * 4 + static_cast<std::uint32_t>(p)) % 251);
    }
  }
  for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{16000}, std::uint16_t{60000}}) {
    start_address(start);
    Frame frame;
    vga.scan_out(frame);
    for (int y : {0, 1, 199}) {
      for (int x : {0, 1, 2, 3, 4, 318, 319}) {
        // Four pixels share an address, so a line takes 80. From start 60000, pixel (319, 199) is
        // at 75999, which wraps to 10463.
        const auto a = static_cast<std::uint16_t>(start + y * 80 + x / 4);  // wraps past 65535
        EXPECT_EQ(frame.pixels[static_cast<std::size_t>(y * 320 + x)], (a * 4u + unsigned(x % 4)) % 251)
            << "start " << start << " x " << x << " y " << y;
      }
    }
  }
}

TEST_F(VgaTest, DacTakesThreeBytesPerEntryInEntryOrderAndKeepsSixBits) {
  dos::outp(kDacIndex, 10);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 0xFF, 0x40, 63};
  for (std::uint8_t b : bytes) dos::outp(kDacData, b);
  EXPECT_EQ(vga.dac()[10], (Rgb6{1, 2, 3}));
  EXPECT_EQ(vga.dac()[11], (Rgb6{4, 5, 6}));
  EXPECT_EQ(vga.dac()[12], (Rgb6{63, 0, 63}));
  EXPECT_EQ(vga.dac_write_index(), 13);
  // The two bytes above 63, 0xFF and 0x40, are counted though only their low six bits are stored.
  EXPECT_EQ(vga.dac_wide_writes(), 2u);

  // Two bytes of an entry wait in the latch; a new index discards them.
  dos::outp(kDacData, 9);
  dos::outp(kDacData, 9);
  EXPECT_EQ(vga.dac()[13], (Rgb6{}));
  dos::outp(kDacIndex, 255);
  for (int b : {7, 8, 9, 10, 11, 12}) dos::outp(kDacData, static_cast<std::uint8_t>(b));
  EXPECT_EQ(vga.dac()[255], (Rgb6{7, 8, 9}));
  EXPECT_EQ(vga.dac()[0], (Rgb6{10, 11, 12}));  // the index wraps from 255 to 0
  EXPECT_EQ(vga.dac_write_index(), 1);
}

TEST_F(VgaTest, AFullLoadFromEntryZeroCountsAsOneUpload) {
  int announced = 0;
  struct Counter : Host {
    int* n;
    void palette_uploaded(const std::array<Rgb6, 256>&) override { ++*n; }
  } counter;
  counter.n = &announced;
  machine.add_host(counter);

  dos::outp(kDacIndex, 0);
  for (int i = 0; i < 767; ++i) dos::outp(kDacData, 1);
  EXPECT_EQ(vga.uploads(), 0u);
  dos::outp(kDacData, 1);
  EXPECT_EQ(vga.uploads(), 1u);
  EXPECT_EQ(announced, 1);

  // A load that starts elsewhere, or is cut short by a new index, is not one.
  dos::outp(kDacIndex, 1);
  // These 768 bytes also fill all 256 entries, passing through entry 0 on the way, but the load
  // began at entry 1 and does not count.
  for (int i = 0; i < 768; ++i) dos::outp(kDacData, 2);
  dos::outp(kDacIndex, 0);
  for (int i = 0; i < 300; ++i) dos::outp(kDacData, 2);
  dos::outp(kDacIndex, 0);
  for (int i = 0; i < 768; ++i) dos::outp(kDacData, 3);
  EXPECT_EQ(vga.uploads(), 2u);
  EXPECT_EQ(announced, 2);
}

TEST_F(VgaTest, RetraceBitFollowsTheRefresh) {
  struct Case {
    Ticks at;
    bool retrace;
  };
  // The cases sit on both edges of the retrace, which includes its first tick and excludes
  // kRetraceTicks. Times must ascend because one clock serves them all.
  const Case cases[] = {{0, true},
                        {kRetraceTicks - 1, true},
                        {kRetraceTicks, false},
                        {kRefreshTicks - 1, false},
                        {kRefreshTicks, true},
                        {5 * kRefreshTicks + 7, true}};
  for (const Case& c : cases) {
    clock.wait_until(c.at, system::StopRequest{});
    dos::outp(0x3C8, 0);  // any other access: the next read is a fresh look
    EXPECT_EQ((dos::inp(0x3DA) & 8) != 0, c.retrace) << c.at;
    EXPECT_EQ(clock.now(), c.at) << "a single read does not wait";
  }
}

TEST_F(VgaTest, EveryRetraceIsHandedToTheHostsAtItsStart) {
  struct Watch : Host {
    std::vector<std::uint64_t> refreshes;
    std::vector<Ticks> times;
    Frame frame;
    void retrace(Screen& screen, std::uint64_t refresh) override {
      refreshes.push_back(refresh);
      times.push_back(current().clock().now());
      frame = screen.look();
    }
  } watch;
  machine.add_host(watch);
  dos::int10_set_mode(0x13);
  dos::outpw(kSeqIndex, 0x0604);
  // With chain-4 off and the mode set's mask of 0x0F still in force, this byte reaches all four
  // planes; pixel 0 shows plane 0.
  dos::video_segment_a000[0] = 42;
  dos::delay(100);  // 7 refreshes begin within 100 ms
  ASSERT_EQ(watch.refreshes, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
  for (std::size_t i = 0; i < watch.times.size(); ++i) {
    // Each call must come at its own refresh's start, although a single delay spans all seven.
    EXPECT_EQ(watch.times[i], static_cast<Ticks>(watch.refreshes[i]) * kRefreshTicks);
  }
  EXPECT_EQ(clock.now(), 100 * kTicksPerMillisecond);
  EXPECT_EQ(watch.frame.pixels[0], 42);
}

}  // namespace
}  // namespace glimmora::platform
