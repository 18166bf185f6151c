// What the terminal host sends and what it costs, over the first 2,000 frames of a seeded run of the
// program on the virtual clock, at 160x50 cells: bytes per cell per picture (a picture being each
// frame boundary at which the screen had changed) and the host's CPU time per picture (reducing the
// frame to cells and encoding them). One run per configuration: 24-bit colour with several colour
// tolerances (the default one with three seeds), and the 256-colour palette.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/hosts_table.h"
#include "app/options.h"
#include "hosts/terminal/encoder.h"
#include "hosts/terminal/host.h"
#include "hosts/terminal/picture.h"
#include "platform/machine.h"
#include "run/session.h"

namespace {

using namespace glimmora;
using hosts::term::ColourMode;
using hosts::term::TerminalHost;

constexpr int kColumns = 160;
constexpr int kRows = 50;

// A terminal that takes everything at once and counts it.
class CountingLink final : public hosts::term::Link {
 public:
  std::size_t read_input(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t write_some(const char*, std::size_t size) override {
    bytes += size;
    return size;
  }
  void enter_picture() override {}
  void leave_picture() override {}
  hosts::term::TerminalSize size() override { return {kColumns, kRows}; }
  bool take_resized() override { return false; }
  bool take_resumed() override { return false; }
  bool hung_up() override { return false; }
  void suspend() override {}
  std::int64_t now_ms() override { return 0; }
  std::uint64_t bytes = 0;
};

std::int64_t thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Passes every hook on to the terminal host, timing the frame boundaries (where all its work is).
class TimedHost final : public platform::Host {
 public:
  explicit TimedHost(TerminalHost& inner) : inner_(inner) {}
  void mode_set(platform::Screen& screen, platform::DisplayMode mode, platform::Ticks now) override {
    inner_.mode_set(screen, mode, now);
  }
  void retrace(platform::Screen& screen, std::uint64_t refresh) override {
    const std::int64_t start = thread_cpu_ns();
    inner_.retrace(screen, refresh);
    cpu_ns += thread_cpu_ns() - start;
  }
  void poll_keys(platform::Keyboard& keyboard) override { inner_.poll_keys(keyboard); }
  void probe(dos::Probe event, std::int32_t, std::int32_t) override {
    if (event == dos::Probe::FrameBegin) ++frames;
  }
  std::int64_t cpu_ns = 0;
  std::uint64_t frames = 0;

 private:
  TerminalHost& inner_;
};

void SeededRun(benchmark::State& state) {
  const ColourMode mode = state.range(0) == 256 ? ColourMode::Palette256 : ColourMode::TrueColour;
  const int tolerance = static_cast<int>(state.range(1));
  const std::string seed = std::to_string(state.range(2));
  std::FILE* null_output = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    const char* argv[] = {"glimmora", "--headless", "--frames", "2000", "--seed", seed.c_str()};
    const app::Options options = app::parse_command_line(6, argv);
    platform::VirtualClock clock;
    run::Session session(app::run_config(options), clock);
    session.machine().console().out = null_output;  // the banner and the exit message
    CountingLink link;
    TerminalHost host(link, mode, tolerance, nullptr);
    TimedHost timed(host);
    session.add_host(timed);
    session.run();

    const double pictures = static_cast<double>(host.stats().pictures);
    const double bytes = static_cast<double>(link.bytes);
    const auto& area = host.picture().area();
    const double picture_cells = area.width * ((area.y + area.height + 1) / 2 - area.y / 2);
    state.counters["frames"] = static_cast<double>(timed.frames);
    state.counters["pictures"] = pictures;
    state.counters["bytes_per_cell"] = bytes / (pictures * kColumns * kRows);
    state.counters["bytes_per_picture_cell"] = bytes / (pictures * picture_cells);
    state.counters["bytes_per_cell_per_frame"] =
        bytes / (static_cast<double>(timed.frames) * kColumns * kRows);
    state.counters["host_cpu_us_per_picture"] = static_cast<double>(timed.cpu_ns) / pictures / 1000.0;
  }
  std::fclose(null_output);
}
BENCHMARK(SeededRun)
    ->ArgNames({"colours", "tolerance", "seed"})
    ->Args({24, 0, 1})
    ->Args({24, 2, 1})
    ->Args({24, TerminalHost::kDefaultTolerance, 1})
    ->Args({24, TerminalHost::kDefaultTolerance, 2})
    ->Args({24, TerminalHost::kDefaultTolerance, 3})
    ->Args({24, 6, 1})
    ->Args({24, 8, 1})
    ->Args({256, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// How far the 256-colour picture is from the 24-bit one, over the pictures of a seeded run (one every 20
// frames) at 160x50 cells: the mean RGB distance (0..441 on 0..255 channels) per half-cell, and the mean
// distance of 4x4 half-cell blocks' average colours (the picture as seen from a little way off, where
// banding shows), for the nearest entry alone and for the dithered entries the encoder sends.
class ErrorHost final : public platform::Host {
 public:
  ErrorHost() { picture_.resize(kColumns, kRows); }
  void retrace(platform::Screen& screen, std::uint64_t refresh) override {
    if (screen.mode() != platform::DisplayMode::Graphics || refresh % 20 != 0) return;
    picture_.render(screen.look(), cells_);
    measure([](hosts::term::Colour c, int, int) { return hosts::term::nearest_256(c); }, nearest);
    measure([](hosts::term::Colour c, int x, int y) { return hosts::term::dithered_256(c, x, y); }, dithered);
    ++pictures;
  }
  struct Error {
    double cell = 0;
    double block = 0;
  };
  Error nearest, dithered;
  int pictures = 0;

 private:
  template <typename Entry>
  void measure(Entry entry, Error& error) {
    using hosts::term::blue;
    using hosts::term::green;
    using hosts::term::red;
    double cell = 0, block = 0;
    int cells = 0, blocks = 0;
    for (int by = 0; by + 4 <= 2 * kRows; by += 4) {
      for (int bx = 0; bx + 4 <= kColumns; bx += 4) {
        double d[3] = {0, 0, 0};
        for (int y = by; y < by + 4; ++y) {
          for (int x = bx; x < bx + 4; ++x) {
            const auto& c = cells_[static_cast<std::size_t>(y / 2 * kColumns + x)];
            const hosts::term::Colour want = y % 2 == 0 ? c.top : c.bottom;
            const hosts::term::Colour got = hosts::term::colour_of_256(entry(want, x, y));
            const double dr = red(got) - red(want), dg = green(got) - green(want),
                         db = blue(got) - blue(want);
            cell += std::sqrt(dr * dr + dg * dg + db * db);
            ++cells;
            d[0] += dr;
            d[1] += dg;
            d[2] += db;
          }
        }
        block += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 16.0;
        ++blocks;
      }
    }
    error.cell += cell / cells;
    error.block += block / blocks;
  }

  hosts::term::Picture picture_;
  std::vector<hosts::term::CellColours> cells_;
};

void PaletteError(benchmark::State& state) {
  const std::string seed = std::to_string(state.range(0));
  std::FILE* null_output = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    const char* argv[] = {"glimmora", "--headless", "--frames", "6000", "--seed", seed.c_str()};
    const app::Options options = app::parse_command_line(6, argv);
    platform::VirtualClock clock;
    run::Session session(app::run_config(options), clock);
    session.machine().console().out = null_output;
    ErrorHost host;
    session.add_host(host);
    session.run();
    const double n = host.pictures;
    state.counters["pictures"] = n;
    state.counters["nearest_cell_error"] = host.nearest.cell / n;
    state.counters["dithered_cell_error"] = host.dithered.cell / n;
    state.counters["nearest_block_error"] = host.nearest.block / n;
    state.counters["dithered_block_error"] = host.dithered.block / n;
  }
  std::fclose(null_output);
}
BENCHMARK(PaletteError)
    ->ArgNames({"seed"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
