#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos.h"
#include "platform/machine.h"

namespace glimmora::platform {
namespace {

TEST(Expand6, MapsEveryIntensityOntoTheFullRange) {
  EXPECT_EQ(expand6(std::uint8_t{0}), 0);
  EXPECT_EQ(expand6(std::uint8_t{63}), 255);
  for (int v = 1; v < 64; ++v) {
    const int e = expand6(static_cast<std::uint8_t>(v));
    EXPECT_GT(e, expand6(static_cast<std::uint8_t>(v - 1))) << v;
    EXPECT_EQ(e >> 2, v) << v;                       // the top six bits are the value
    EXPECT_EQ(e & 3, v >> 4) << v;                   // and its top two bits fill the bottom
    EXPECT_LE(std::abs(e * 63 - v * 255), 63) << v;  // within one step of the exact scaling
  }
  EXPECT_EQ(expand6(Rgb6{0, 32, 63}), (Rgb8{0, 130, 255}));
}

TEST(Timebase, RefreshIsThe70HzOfThe256ColourMode) {
  // 25.175 MHz / (800 x 449) = 70.086 Hz.
  EXPECT_EQ(kDotClockHz * 1000 / kRefreshTicks, 70086);
  EXPECT_EQ(kTicksPerMillisecond, 25175);
  EXPECT_EQ(to_nanoseconds(kDotClockHz), 1'000'000'000);
  EXPECT_EQ(from_nanoseconds(1'000'000'000), kDotClockHz);
  // Waiting until a tick's nanosecond and reading the clock back never lands before that tick.
  for (Ticks t : {Ticks{0}, Ticks{1}, Ticks{2}, Ticks{1006}, Ticks{1007}, Ticks{359200}, Ticks{123456789}}) {
    EXPECT_GE(from_nanoseconds(to_nanoseconds(t)), t) << t;
    EXPECT_LE(from_nanoseconds(to_nanoseconds(t)), t + 1) << t;
  }
}

TEST(RealClockTest, WaitsBySleepingUntilTheTick) {
  RealClock clock;
  const Ticks target = clock.now() + 2 * kTicksPerMillisecond;
  clock.wait_until(target, StopRequest{});
  EXPECT_GE(clock.now(), target);
  EXPECT_TRUE(clock.is_real());
}

TEST(RealClockTest, RetracePollingSleepsInsteadOfSpinning) {
  RealClock clock;
  Machine machine(clock);
  Installed installed(machine);
  const Ticks before = clock.now();
  int reads = 0;
  while (++reads, dos::inp(0x3DA) & 8) {
  }
  while (++reads, !(dos::inp(0x3DA) & 8)) {
  }
  // A spinning wait would read thousands of times; this one reads at most twice per loop.
  EXPECT_LE(reads, 4);
  const Ticks next_retrace = (before / kRefreshTicks + 1) * kRefreshTicks;
  EXPECT_GE(clock.now(), next_retrace);
}

TEST(KeyboardTest, QueuesCodesAndPushesOneBack) {
  Keyboard kb;
  EXPECT_FALSE(kb.has_key());
  EXPECT_EQ(kb.read(), -1);
  kb.push(49);
  kb.push_extended(0x48);
  EXPECT_EQ(kb.read(), 49);
  kb.unread(27);
  EXPECT_EQ(kb.read(), 27);
  EXPECT_EQ(kb.read(), 0);
  EXPECT_EQ(kb.read(), 0x48);
  EXPECT_FALSE(kb.has_key());
  for (std::size_t i = 0; i < Keyboard::kCapacity; ++i) EXPECT_TRUE(kb.push(1));
  EXPECT_FALSE(kb.push(2));
}

TEST(Rng, IsTheStandardExampleGenerator) {
  Rng rng;
  rng.seed(1);
  // next = next * 1103515245 + 12345; value = (next / 65536) % 32768, from seed 1.
  EXPECT_EQ(rng.next(), 16838);
  EXPECT_EQ(rng.next(), 5758);
  EXPECT_EQ(rng.next(), 10113);
}

TEST(Retrace, PollingWaitsForTheNextRetraceStart) {
  VirtualClock clock;
  Machine machine(clock);
  Installed installed(machine);
  clock.wait_until(kRefreshTicks / 2, StopRequest{});  // mid-scan
  // The retrace wait: first let any retrace end, then wait for one to begin.
  while (dos::inp(0x3DA) & 8) {
  }
  while (!(dos::inp(0x3DA) & 8)) {
  }
  EXPECT_EQ(clock.now(), kRefreshTicks);
  while (dos::inp(0x3DA) & 8) {
  }
  while (!(dos::inp(0x3DA) & 8)) {
  }
  EXPECT_EQ(clock.now(), 2 * kRefreshTicks);
}

}  // namespace
}  // namespace glimmora::platform
