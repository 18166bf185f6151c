#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/machine.h"

namespace glimmora::platform {
namespace {

TEST(Expand6, MapsEveryIntensityOntoTheFullRange) {
  EXPECT_EQ(expand6(std::uint8_t{0}), 0);
  EXPECT_EQ(expand6(std::uint8_t{63}), 255);
  for (int v = 1; v < 64; ++v) {
    EXPECT_GT(expand6(static_cast<std::uint8_t>(v)), expand6(static_cast<std::uint8_t>(v - 1))) << v;
    EXPECT_EQ(expand6(static_cast<std::uint8_t>(v)) >> 2, v) << v;  // the top six bits are the value
  }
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
  clock.wait_until(kRefreshTicks / 2);  // mid-scan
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
