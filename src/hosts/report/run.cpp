/*
 * Runs the program on a virtual clock with a host attached that hands changed screens to a flash
 * analyzer, then prints the figures as a table or JSON. The watcher starts at the first graphics
 * mode, advances its time at each later retrace and closes one part per scene switch. Its times
 * are ticks counted from that start, turned into seconds only for the analyzer. Once the session
 * has returned, finish() closes the last part and yields the whole-run figures, which decide the
 * exit status.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/flash.h"
#include "hosts/report/descriptor.h"
#include "hosts/report/report.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::hosts::report {

namespace {

using platform::kDotClockHz;
using platform::kRefreshTicks;
using platform::Ticks;

double seconds_of(Ticks t) {
  return static_cast<double>(t) / static_cast<double>(kDotClockHz);
}

// The figures between two cuts. A scene of -1 means no number was announced; it prints as "-" in
// the table and null in JSON.
struct Part {
  int scene = -1;
  analysis::Figures figures;
};

// Watches the screen as the recorder does: display time starts with the first refresh of the graphics
// screen; the picture of a refresh is what the VGA holds when the next retrace begins.
class Watcher final : public platform::Host {
 public:
  Watcher(platform::Machine& machine, std::optional<Ticks> length) : machine_(machine), length_(length) {}

  void mode_set(platform::Screen& screen, platform::DisplayMode mode, Ticks now) override {
    // Only the first graphics mode starts the measurement; started_ is never cleared, so later
    // ones leave the origin alone.
    if (mode == platform::DisplayMode::Graphics && !started_) {
      started_ = true;
      // Rounds up to a refresh boundary. If a refresh were 100 ticks, 250 would give 349 / 100 *
      // 100 = 300, while 300 would stay 300.
      origin_ = (now + kRefreshTicks - 1) / kRefreshTicks * kRefreshTicks;
      // The result is dropped because the opening picture is shown at time 0 whether or not it
      // counts as a change.
      seen_.look(screen);
      analyzer_.show(0, screen.look());
    } else if (mode == platform::DisplayMode::Text && started_ && !ended_) {
      // Leaving graphics freezes reached_, as retrace() then returns early, so time spent in text
      // mode is not measured.
      ended_ = true;
    }
  }

  void retrace(platform::Screen& screen, std::uint64_t refresh) override {
    if (!started_ || ended_) return;
    const Ticks now = static_cast<Ticks>(refresh) * kRefreshTicks;
    // At the origin itself no display time has passed yet.
    if (now <= origin_) return;
    // The picture belongs to the refresh that has just ended, so it is stamped with that refresh's
    // start. With 100-tick refreshes and origin 300, the retrace at 500 stamps it 100 ticks, while
    // reached_ becomes 200.
    if (seen_.look(screen).any()) analyzer_.show(seconds_of(now - kRefreshTicks - origin_), screen.look());
    reached_ = now - origin_;
    // Tested after the picture is taken, so the final refresh counts and a length between two
    // refreshes is rounded up to the later one. Setting ended_ keeps further retraces from adding
    // time while the machine stops.
    if (length_ && reached_ >= *length_) {
      ended_ = true;
      machine_.request_stop();
    }
  }

  void probe(dos::Probe event, std::int32_t a, std::int32_t /*b*/) override {
    if (ended_ && event != dos::Probe::Start) return;
    switch (event) {
      case dos::Probe::Start:
        scene_ = a;
        break;
      case dos::Probe::Choice:
        // Held back until the switch: if 7 is chosen during scene 4, the part closed by the switch
        // is still filed under 4, and only then does 7 become current.
        next_scene_ = a;
        break;
      case dos::Probe::Switch:
        // The new scene is on screen from the next refresh on.
        parts_.push_back({scene_, analyzer_.cut(seconds_of(reached_))});
        scene_ = next_scene_;
        break;
      default:
        break;
    }
  }

  bool started() const { return started_; }
  // Closes the part still open at the last measured refresh. Call it once, after the session has
  // ended, since each call appends another part.
  std::vector<Part> finish(analysis::Figures& whole) {
    const double end = seconds_of(reached_);
    parts_.push_back({scene_, analyzer_.cut(end)});
    whole = analyzer_.whole(end);
    return parts_;
  }

 private:
  platform::Machine& machine_;
  std::optional<Ticks> length_;
  platform::ChangeTracker seen_;
  analysis::Analyzer analyzer_;
  bool started_ = false, ended_ = false;
  Ticks origin_ = 0, reached_ = 0;
  int scene_ = -1, next_scene_ = -1;
  std::vector<Part> parts_;
};

std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", share * 100);
  return text;
}

// Names each failed test, as in "fails: red flashes, stripes". The exit status comes from
// Figures::passes() instead, so a new kind of failure has to be added here as well.
std::string verdict(const analysis::Figures& f) {
  std::string failed;
  const auto add = [&failed](const char* what) {
    if (!failed.empty()) failed += ", ";
    failed += what;
  };
  // The tests use the unrounded figures: a share of 0.2496 prints as 25.0% but is still below a
  // quarter.
  if (!f.general.passes()) add("flashes");
  if (!f.red.passes()) add("red flashes");
  if (f.pattern.high_contrast()) add("stripes");
  return failed.empty() ? "passes" : "fails: " + failed;
}

void write_table(std::FILE* out, const std::vector<Part>& parts, const analysis::Figures& whole,
                 bool gentle) {
  std::fprintf(out, "Flashes and striped patterns as shown at %dx%d, %.2f s of display time, %s colours\n\n",
               analysis::kViewWidth, analysis::kViewHeight, whole.to - whole.from,
               gentle ? "gentle" : "plain");
  std::fprintf(out, "%-6s %8s %8s %10s %7s %10s %7s %6s %8s %7s  %s\n", "scene", "from s", "to s",
               "flashes/s", "area", "red/s", "area", "pairs", "contrast", "colours", "result");
  const auto row = [out](const std::string& name, const analysis::Figures& f) {
    // The strings made by percent() and verdict() live until the call ends, so their c_str()
    // pointers stay valid. The column widths match the heading above and must change with it.
    std::fprintf(out, "%-6s %8.2f %8.2f %10.1f %7s %10.1f %7s %6d %8.2f %7d  %s\n", name.c_str(), f.from,
                 f.to, f.general.flashes_per_second, percent(f.general.field_share).c_str(),
                 f.red.flashes_per_second, percent(f.red.field_share).c_str(), f.pattern.pairs,
                 f.pattern.contrast, f.colours, verdict(f).c_str());
  };
  for (const Part& p : parts) row(p.scene >= 0 ? std::to_string(p.scene) : "-", p.figures);
  row("whole", whole);
  // The field size and limits are written out in this text, so they do not follow the analysis
  // constants by themselves.
  std::fprintf(
      out,
      "\nflashes/s: the most flashes (pairs of opposing changes of 10%% of the luminance range, the darker\n"
      "below 0.80) at any point in any second; area: the largest share of a 341x256 field flashing more\n"
      "than three times in the worst second (a pass is under 25%%); red/s and its area: the same for\n"
      "changes to or from a saturated red; pairs and contrast: the striped pattern with the most\n"
      "light/dark pairs across a field (a fail is more than 5 pairs at a contrast of 0.50 or more);\n"
      "colours: distinct colours on screen at a time (median).\n");
}

// Writes members without the enclosing braces, so that the caller can put the scene number first
// in the same object.
void write_figures_json(std::FILE* out, const analysis::Figures& f) {
  const auto flash = [out](const char* name, const analysis::FlashFigures& g) {
    std::fprintf(out,
                 "\"%s\":{\"flashes_per_second\":%.1f,\"worst_window_end\":%.3f,\"field_share\":%.4f,"
                 "\"passes\":%s}",
                 name, g.flashes_per_second, g.window_end, g.field_share, g.passes() ? "true" : "false");
  };
  std::fprintf(out, "\"from\":%.3f,\"to\":%.3f,", f.from, f.to);
  flash("general", f.general);
  std::fputc(',', out);
  flash("red", f.red);
  std::fprintf(out, ",\"pattern\":{\"pairs\":%d,\"contrast\":%.3f,\"at\":%.3f,\"high_contrast\":%s}",
               f.pattern.pairs, f.pattern.contrast, f.pattern.at,
               f.pattern.high_contrast() ? "true" : "false");
  std::fprintf(out, ",\"colours\":%d,\"passes\":%s", f.colours, f.passes() ? "true" : "false");
}

void write_json(std::FILE* out, const std::vector<Part>& parts, const analysis::Figures& whole, bool gentle) {
  std::fprintf(out, "{\"view\":[%d,%d],\"field\":[%d,%d],\"gentle\":%s,\"scenes\":[", analysis::kViewWidth,
               analysis::kViewHeight, analysis::kFieldWidth, analysis::kFieldHeight,
               gentle ? "true" : "false");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::fprintf(out, "%s{\"scene\":", i ? "," : "");
    if (parts[i].scene >= 0) {
      std::fprintf(out, "%d,", parts[i].scene);
    } else {
      std::fputs("null,", out);
    }
    write_figures_json(out, parts[i].figures);
    std::fputc('}', out);
  }
  std::fputs("],\"whole\":{", out);
  write_figures_json(out, whole);
  std::fputs("}}\n", out);
}

}  // namespace

int run(const run::RunConfig& run, const Config& config) {
  platform::VirtualClock clock;
  run::Session session(run, clock);
  // Refers to the session's stop request, so it is declared after the session and destroyed before
  // it.
  const system::SignalGuard signals(session.machine().stop_request());
  // Empty for a run measured in frames; the watcher then never asks for a stop itself.
  const std::optional<Ticks> length =
      config.seconds ? std::optional<Ticks>(std::llround(*config.seconds * static_cast<double>(kDotClockHz)))
                     : std::nullopt;
  // The report is the output: the program's own messages are left out of it.
  session.machine().console().sink = [](std::string_view) {};
  Watcher watcher(session.machine(), length);
  session.add_host(watcher);
  session.run();
  // A signal lets the session return normally, so it is checked before anything is printed, or a
  // partial run would pass for a full one. SIGINT, signal 2, gives status 130.
  if (system::SignalGuard::stop_signal() != 0) {
    throw system::Failure(128 + system::SignalGuard::stop_signal(),
                          "the report was stopped; nothing was written");
  }
  if (!watcher.started())
    throw system::Failure(system::kExitSoftware, "the program ended before it showed anything");
  analysis::Figures whole;
  const std::vector<Part> parts = watcher.finish(whole);
  if (config.json) {
    write_json(config.out, parts, whole, run.gentle);
  } else {
    write_table(config.out, parts, whole, run.gentle);
  }
  // Flushed first, because a failed write of buffered text shows up in ferror() only once it is
  // really written.
  std::fflush(config.out);
  if (std::ferror(config.out))
    throw system::Failure(system::kExitIo, "cannot write the report to standard output");
  // Scene figures do not decide the status; only those of the whole run do.
  return whole.passes() ? 0 : 1;
}

// Starts from the Config that the JSON option filled in, then takes the length from the common
// settings.
const run::HostRunner kRunner{.run = [](const run::RunConfig& run_config, const run::Settings& settings) {
  Config config = settings.host<Config>();
  config.seconds = settings.seconds;
  return run(run_config, config);
}};

}  // namespace glimmora::hosts::report
