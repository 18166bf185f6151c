#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "system/descriptors.h"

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
  clock.wait_until(target, system::StopRequest{});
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
  clock.wait_until(kRefreshTicks / 2, system::StopRequest{});  // mid-scan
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

// --- The standard descriptors (POSIX: the child processes of the test need fork) ----------------------
#ifndef _WIN32

// What descriptor `fd` is open on, or "" when it is closed.
std::string opened_on(int fd) {
  char target[256] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullBeforeAnythingElseCanTakeThem) {
  // Each case in a child: close some of 0, 1 and 2, open them again, then open a file, which must get
  // a descriptor of its own. The child reports through a pipe kept out of the way.
  for (const unsigned closed : {0b001u, 0b010u, 0b100u, 0b011u, 0b110u, 0b111u, 0b000u}) {
    SCOPED_TRACE(closed);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = ::fcntl(report[1], F_DUPFD, 100);
      ::close(report[0]);
      ::close(report[1]);
      const std::string before[3] = {opened_on(0), opened_on(1), opened_on(2)};
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1u << fd)) ::close(fd);
      }
      std::string said = system::open_standard_descriptors() ? "ok" : "failed";
      const int file = ::open("/proc/self/status", O_RDONLY);
      said += file > 2 ? " file apart" : " file=" + std::to_string(file);
      for (int fd = 0; fd <= 2; ++fd) {
        const bool expected =
            (closed & (1u << fd)) ? opened_on(fd) == "/dev/null" : opened_on(fd) == before[fd];
        said += expected ? " same" : " wrong:" + opened_on(fd);
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        if (closed & (1u << fd)) said += mode == (fd == 0 ? O_RDWR : O_WRONLY) ? "" : "(mode)";
      }
      [[maybe_unused]] const ssize_t n = ::write(out, said.data(), said.size());
      ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
      said.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(said, "ok file apart same same same");
  }
}

#endif  // _WIN32

// --- The console -----------------------------------------------------------------------------------

TEST(ConsoleWrites, AFailedWriteIsRememberedWithItsFirstReason) {
  Console console;
  console.out = std::tmpfile();
  console.write_stdout("banner\n");
  console.write_console("message\n\r");
  EXPECT_EQ(console.write_error(), 0);
  std::fclose(console.out);

  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  for (const bool coloured : {false, true}) {
    Console failing;
    failing.out = full;
    failing.ansi_colours = coloured;
    std::string heard;
    failing.on_text = [&heard](std::string_view text, int) { heard += text; };
    failing.write_stdout("banner\n");
    EXPECT_EQ(failing.write_error(), ENOSPC);
    failing.write_console("message\n\r");
    EXPECT_EQ(failing.write_error(), ENOSPC);
    EXPECT_EQ(heard, "banner\nmessage\n\r") << "hosts hear the text all the same";
    std::clearerr(full);
  }
  std::fclose(full);
}

}  // namespace
}  // namespace glimmora::platform
