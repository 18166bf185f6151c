#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "app/options.h"
#include "hosts/recorder/video.h"

namespace glimmora::hosts::recorder {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

struct Planes {
  std::vector<std::uint8_t> frame;
  int w, h;
  std::uint8_t y(int x, int row) const { return frame[static_cast<std::size_t>(row * w + x)]; }
  std::uint8_t cb(int cx, int cy) const { return frame[static_cast<std::size_t>(w * h + cy * (w / 2) + cx)]; }
  std::uint8_t cr(int cx, int cy) const {
    return frame[static_cast<std::size_t>(w * h + (w / 2) * (h / 2) + cy * (w / 2) + cx)];
  }
};

Planes convert(YuvConverter& converter, const Geometry& g, const std::vector<std::uint8_t>& pixels,
               const std::array<platform::Rgb6, 256>& dac, bool changed = true) {
  Planes p{std::vector<std::uint8_t>(converter.frame_size()), g.width, g.height};
  converter.convert(pixels.data(), changed, dac, p.frame.data());
  return p;
}

TEST(YuvConverter, MapsBlackWhiteAndPrimariesToLimitedRangeBt709) {
  // Left half index 1, right half index 2.
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x)
      pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = x < 160 ? 1 : 2;
  }
  const Geometry g{320, 200, picture::Rect{0, 0, 320, 200}};
  YuvConverter converter(g);
  struct Case {
    platform::Rgb6 left, right;
    int y_left, cb_left, cr_left, y_right, cb_right, cr_right;
  };
  // Reference values of the BT.709 limited-range matrix (black 16/128/128, white 235, pure red
  // Y 63 Cb 102 Cr 240, pure blue Y 32 Cb 240 Cr 118).
  const Case cases[] = {
      {{0, 0, 0}, {63, 63, 63}, 16, 128, 128, 235, 128, 128},
      {{63, 0, 0}, {0, 0, 63}, 63, 102, 240, 32, 240, 118},
  };
  for (const Case& c : cases) {
    std::array<platform::Rgb6, 256> dac{};
    dac[1] = c.left;
    dac[2] = c.right;
    const Planes p = convert(converter, g, pixels, dac);
    EXPECT_EQ(p.y(0, 0), c.y_left);
    EXPECT_EQ(p.y(319, 199), c.y_right);
    EXPECT_EQ(p.cb(0, 0), c.cb_left);
    EXPECT_EQ(p.cr(0, 0), c.cr_left);
    EXPECT_EQ(p.cb(159, 99), c.cb_right);
    EXPECT_EQ(p.cr(159, 99), c.cr_right);
  }
}

TEST(YuvConverter, ChromaAveragesTheFourPixelsItCovers) {
  // A single white pixel at (1, 1) on black, unscaled: the chroma sample over (0..1, 0..1) is the
  // average of white and three blacks, which is neutral; luma is exact per pixel.
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 0);
  pixels[kScreenWidth + 1] = 5;
  std::array<platform::Rgb6, 256> dac{};
  dac[5] = {63, 0, 0};  // red: its chroma is far from neutral
  const Geometry g{320, 200, picture::Rect{0, 0, 320, 200}};
  YuvConverter converter(g);
  const Planes p = convert(converter, g, pixels, dac);
  EXPECT_EQ(p.y(1, 1), 63);
  EXPECT_EQ(p.y(0, 1), 16);
  // (102 + 3 * 128 + 2) / 4 = 122, (240 + 3 * 128 + 2) / 4 = 156.
  EXPECT_EQ(p.cb(0, 0), 122);
  EXPECT_EQ(p.cr(0, 0), 156);
  EXPECT_EQ(p.cb(1, 0), 128);
}

TEST(YuvConverter, ScalesWithBarsAndFollowsPaletteChangesAlone) {
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight, 7);
  const Geometry g{200, 100, picture::Rect{34, 0, 133, 100}};  // bars of 34 and 33 columns
  YuvConverter converter(g);
  std::array<platform::Rgb6, 256> dac{};
  dac[0] = {63, 63, 63};  // index 0 white: the bars must stay black all the same
  dac[7] = {63, 63, 63};
  Planes p = convert(converter, g, pixels, dac);
  EXPECT_EQ(p.y(0, 0), 16);
  EXPECT_EQ(p.y(33, 50), 16);
  EXPECT_EQ(p.y(34, 50), 235);
  EXPECT_EQ(p.y(166, 99), 235);
  EXPECT_EQ(p.y(167, 99), 16);
  EXPECT_EQ(p.y(199, 99), 16);
  dac[7] = {0, 0, 63};
  p = convert(converter, g, pixels, dac, /*changed=*/false);
  EXPECT_EQ(p.y(100, 50), 32) << "the new palette applies to the pixels kept from before";
  EXPECT_EQ(p.cb(50, 25), 240);
}

TEST(FfmpegArguments, ChooseCodecContainerAndRate) {
  struct Case {
    VideoFormat format;
    const char* codec;
    const char* container;
  };
  for (const Case& c :
       {Case{VideoFormat::Mp4, "libx264", "mp4"}, Case{VideoFormat::WebM, "libvpx-vp9", "webm"},
        Case{VideoFormat::Matroska, "libx264", "matroska"}}) {
    const auto args = ffmpeg_arguments(c.format, 640, 480, 30, "file:out.tmp");
    const auto after = [&](const std::string& option) -> std::string {
      // The last occurrence: the output options come after the input's.
      const auto it = std::find(args.rbegin(), args.rend(), option);
      if (it == args.rend() || it == args.rbegin()) return "";
      return *(it - 1);
    };
    EXPECT_EQ(after("-c:v"), c.codec);
    EXPECT_EQ(after("-f"), c.container);
    EXPECT_EQ(after("-video_size"), "640x480");
    EXPECT_EQ(after("-framerate"), "30");
    EXPECT_EQ(after("-i"), "pipe:0");
    EXPECT_EQ(args.back(), "file:out.tmp");
  }
}

TEST(FfmpegProcess, AMissingProgramSaysHowToInstallIt) {
  try {
    FfmpegProcess process("glimmora-no-such-program", {});
    FAIL() << "started a program that does not exist";
  } catch (const app::Failure& failure) {
    EXPECT_EQ(failure.exit_code(), app::kExitUnavailable);
    EXPECT_NE(std::string(failure.what()).find("apt-get install ffmpeg"), std::string::npos)
        << failure.what();
  }
}

TEST(FfmpegProcess, AProgramThatStopsReadingIsNoticed) {
  // The program reads nothing and exits: writing into it fails (with SIGPIPE ignored, as the recorder
  // does), and finish() reports its last words.
  std::signal(SIGPIPE, SIG_IGN);
  FfmpegProcess process("sh", {"-c", "echo 'first line' >&2; echo 'what went wrong' >&2; exit 3"});
  std::vector<std::uint8_t> block(1 << 22, 0);  // larger than any pipe buffer
  bool written = true;
  for (int i = 0; i < 8 && written; ++i) written = process.write(block.data(), block.size(), nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ(process.finish(), "what went wrong");
}

TEST(FfmpegProcess, ASuccessfulRunReportsNothing) {
  FfmpegProcess process("sh", {"-c", "cat >/dev/null"});
  std::vector<std::uint8_t> block(100000, 1);
  EXPECT_TRUE(process.write(block.data(), block.size(), nullptr));
  EXPECT_EQ(process.finish(), "");
}

// An encoder that does not read (it never does, or it was stopped) or does not end: a stop asked
// meanwhile ends the wait, however the wait began. The stand-ins give up by themselves after 20 s, so
// that a wait that does not look at the stop shows as a slow result rather than a hang.
TEST(FfmpegProcess, AStopEndsTheWaitForAnEncoderThatHangs) {
  struct Case {
    const char* name;
    const char* script;
    bool at_the_end;  // it reads everything, and then hangs
  };
  const Case cases[] = {
      {"never reads", "exec sleep 20", false},
      {"stopped", "(sleep 20; kill -CONT $$) </dev/null >/dev/null 2>&1 & kill -STOP $$; exec cat >/dev/null",
       false},
      {"never ends", "cat >/dev/null; exec sleep 20", true},
      {"stopped at the end",
       "cat >/dev/null; (sleep 20; kill -CONT $$) </dev/null >/dev/null 2>&1 & kill -STOP $$; exit 0", true},
  };
  std::signal(SIGPIPE, SIG_IGN);
  using Clock = std::chrono::steady_clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FfmpegProcess process("sh", {"-c", c.script});
    const Clock::time_point start = Clock::now();
    // The run is asked to stop a moment after the wait began.
    const std::function<bool()> stop_asked = [start] {
      return Clock::now() - start > std::chrono::milliseconds(300);
    };
    if (c.at_the_end) {
      std::vector<std::uint8_t> block(100000, 1);
      ASSERT_TRUE(process.write(block.data(), block.size(), nullptr));
      const std::string why = process.finish(stop_asked);
      EXPECT_NE(why.find("signal 9"), std::string::npos) << why;
    } else {
      std::vector<std::uint8_t> block(1 << 22, 0);  // larger than any pipe buffer
      EXPECT_FALSE(process.write(block.data(), block.size(), stop_asked));
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace glimmora::hosts::recorder
