// Recording throughput of the outputs on synthetic screen content shaped like the program's: a picture
// of smooth bands of palette indexes that stays put while the palette moves at every frame (three
// refreshes), with runs of palette changes at every refresh (fades), and a new picture now and then.
//
// Each benchmark records a stretch of display time and reports `x_real_time`: display time recorded
// per second of wall time, measured in the run (the program's own work is not included here; the
// whole run is measured by scripts/measure-recorder.sh).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "hosts/recorder/capture.h"
#include "hosts/recorder/gif.h"
#include "hosts/recorder/timeline.h"
#include "hosts/recorder/video.h"

namespace {

using namespace glimmora;
using namespace glimmora::hosts::recorder;
using platform::kRefreshTicks;

constexpr int kRefreshes = 700;  // about 10 s of display time

std::shared_ptr<Pixels> make_pixels(int variant, std::uint64_t serial) {
  auto p = std::make_shared<Pixels>();
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      const double dx = x - 160, dy = (y - 100) * 1.2;
      const double v = std::sqrt(dx * dx + dy * dy) * (1 + variant) + std::atan2(dy, dx) * 40;
      p->indexes[static_cast<std::size_t>(y * platform::kScreenWidth + x)] =
          static_cast<std::uint8_t>(1 + static_cast<int>(std::fabs(v)) % 254);
    }
  }
  p->serial = serial;
  return p;
}

std::array<platform::Rgb6, 256> palette_at(int step) {
  std::array<platform::Rgb6, 256> dac{};
  for (int i = 1; i < 255; ++i) {
    const auto wave = [&](int speed, int width) {
      const int d = ((i + step * speed) % width + width) % width;
      return static_cast<std::uint8_t>(d < width / 2 ? d * 126 / width : (width - d) * 126 / width);
    };
    dac[static_cast<std::size_t>(i)] = {wave(1, 90), wave(-2, 70), wave(3, 110)};
  }
  dac[255] = {11, 11, 11};
  return dac;
}

// The synthetic screen: calls change(start, picture) as the recorder's capture would.
template <typename Sink>
void play(Sink&& change) {
  auto pixels = make_pixels(0, 1);
  int step = 0;
  for (int r = 0; r < kRefreshes; ++r) {
    const bool fade = r % 350 >= 300;  // 50 refreshes of every-refresh changes in each 5 s
    if (r > 0 && r % 350 == 320) pixels = make_pixels(r / 350 + 1, static_cast<std::uint64_t>(r));
    if (fade || r % 3 == 0)
      change(static_cast<Ticks>(r) * kRefreshTicks, Picture{pixels, palette_at(step++)});
  }
}

constexpr double kDisplaySeconds = static_cast<double>(kRefreshes) * static_cast<double>(kRefreshTicks) /
                                   static_cast<double>(platform::kDotClockHz);

void BM_Gif320x200(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* out = std::tmpfile();
    GifWriter writer(out, 320, 200, "bench.gif");
    GifTimeline<Picture> timeline([&](Picture&& p, int delay) {
      if (p.pixels->gif_image_data.empty())
        p.pixels->gif_image_data = gif_image_data(p.pixels->indexes.data(), 320, 200);
      writer.frame(p.pixels->gif_image_data, p.dac, delay);
    });
    play([&](Ticks start, Picture p) { timeline.change(start, std::move(p)); });
    timeline.finish(static_cast<Ticks>(kRefreshes) * kRefreshTicks);
    writer.finish();
    std::fclose(out);
  }
  state.counters["x_real_time"] = benchmark::Counter(
      kDisplaySeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Gif320x200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Video(benchmark::State& state, VideoFormat format, const char* ext) {
  std::signal(SIGPIPE, SIG_IGN);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Geometry geometry{w, h, picture::Rect{0, 0, w, h}};
  const std::string path = "/tmp/glimmora-recorder-bench-" + std::to_string(getpid()) + "." + ext;
  for (auto _ : state) {
    YuvConverter converter(geometry);
    std::vector<std::uint8_t> frame(converter.frame_size());
    FfmpegProcess ffmpeg("ffmpeg", ffmpeg_arguments(format, w, h, 70, "file:" + path));
    std::uint64_t serial = 0;
    VideoTimeline<Picture> timeline(70, [&](const Picture& p, bool repeat) {
      if (!repeat) {
        converter.convert(p.pixels->indexes.data(), p.pixels->serial != serial, p.dac, frame.data());
        serial = p.pixels->serial;
      }
      if (!ffmpeg.write(frame.data(), frame.size(), nullptr)) state.SkipWithError("ffmpeg stopped");
    });
    play([&](Ticks start, Picture p) { timeline.change(start, std::move(p)); });
    timeline.finish(static_cast<Ticks>(kRefreshes) * kRefreshTicks);
    const std::string why = ffmpeg.finish();
    if (!why.empty()) state.SkipWithError(why.c_str());
  }
  unlink(path.c_str());
  state.counters["x_real_time"] = benchmark::Counter(
      kDisplaySeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Video, mp4, VideoFormat::Mp4, "mp4")
    ->Args({1280, 960})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Video, webm, VideoFormat::WebM, "webm")
    ->Args({1280, 960})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The conversion alone, for one new palette on kept pixels, at the default video size.
void BM_YuvConvertPaletteChange(benchmark::State& state) {
  const Geometry geometry = kVideoDefault;
  YuvConverter converter(geometry);
  std::vector<std::uint8_t> frame(converter.frame_size());
  const auto pixels = make_pixels(0, 1);
  int step = 0;
  converter.convert(pixels->indexes.data(), true, palette_at(0), frame.data());
  for (auto _ : state) {
    converter.convert(pixels->indexes.data(), false, palette_at(++step), frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_YuvConvertPaletteChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
