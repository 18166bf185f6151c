// The recorder's run.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "hosts/recorder/capture.h"
#include "hosts/recorder/descriptor.h"
#include "hosts/recorder/outputs.h"
#include "hosts/recorder/progress.h"
#include "hosts/recorder/recorder.h"
#include "hosts/recorder/timeline.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::hosts::recorder {

namespace {

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal " + std::to_string(signal);
  }
}

// A recording stopped by a signal leaves nothing and fails with 128 + the signal's number
// (difference D39).
[[noreturn]] void interrupted() {
  const int signal = system::SignalGuard::stop_signal();
  throw system::Failure(128 + signal,
                        "recording stopped by " + signal_name(signal) + "; nothing was written");
}

}  // namespace

int run(const run::RunConfig& run, const Config& config) {
  // Ctrl+C, SIGTERM, SIGHUP stop the run (and so the recording, which is then taken back); a blocked
  // write to the encoder returns when they come, and looks at the stop.
  // Taking a stopped recording back removes its files, which for a long PNG sequence may take a moment;
  // the guard's grace after a stop leaves time for that (its waits end on the signal).
  system::SignalGuard signals({.interrupt_calls = true});
  // Keep freed memory for reuse rather than giving it back at once: encoders allocate and free large
  // buffers for every picture, and returning them to the system each time costs more than the work.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  keep_apart(config, "--trace", run.trace);
  platform::VirtualClock clock;
  run::Session session(run, clock);
  // The recording is put in place first, the trace once it is.
  session.hold_trace();
  platform::Machine& machine = session.machine();
  const auto attached = signals.attach(machine.stop_request());
  const auto stopped_by_signal = [] { return system::SignalGuard::stop_signal() != 0; };
  std::unique_ptr<Output> output = open_output(config, stopped_by_signal);

  const std::optional<Ticks> length =
      config.seconds ? std::optional<Ticks>(seconds_to_ticks(*config.seconds)) : std::nullopt;
  ProgressBar bar(stderr);
  Capture capture(*output, length, config.start ? seconds_to_ticks(*config.start) : 0);
  capture.on_length = [&machine] { machine.request_stop(); };
  capture.on_refresh = [&](Ticks recorded) {
    if (config.quiet || !bar.enabled()) return;
    const double seconds = static_cast<double>(recorded) / static_cast<double>(platform::kDotClockHz);
    if (length) {
      const auto total =
          static_cast<std::uint64_t>((*length + platform::kRefreshTicks - 1) / platform::kRefreshTicks);
      bar.update(static_cast<std::uint64_t>(recorded / platform::kRefreshTicks), total, seconds);
    } else {
      bar.update(static_cast<std::uint64_t>(std::max(machine.frame(), 0)), run.frames.value_or(0), seconds);
    }
  };
  session.add_host(capture);

  try {
    session.run();
  } catch (const system::Failure&) {
    bar.clear();
    if (stopped_by_signal()) interrupted();
    throw;
  }
  bar.clear();
  if (stopped_by_signal()) interrupted();
  if (!capture.started()) {
    throw system::Failure(system::kExitSoftware,
                          "the program ended before it showed anything; nothing was written");
  }
  if (capture.pictures() == 0) {
    throw system::Failure(system::kExitUsage,
                          "the run ended before the recording's --start; nothing was written (see "
                          "'glimmora --help')");
  }
  try {
    output->complete(capture.recorded(), capture.last());
  } catch (const system::Failure&) {
    if (stopped_by_signal()) interrupted();
    throw;
  }
  if (stopped_by_signal()) interrupted();
  // The recording and the trace go in place together. Once they are, the run has done its job: a
  // signal that comes from then on is too late to undo it, and does not make the run a failure
  // (difference D25).
  system::SignalGuard::Hold hold;
  output->commit();
  session.commit_trace();
  hold.keep();
  if (!config.quiet && isatty(STDERR_FILENO) == 1) {
    const double seconds =
        static_cast<double>(capture.recorded()) / static_cast<double>(platform::kDotClockHz);
    std::fprintf(stderr, "glimmora: recorded %.2f s to %s (%s)\n", seconds,
                 system::printable(config.file).c_str(), output->summary().c_str());
  }
  // The job of this run is the file, and it is complete (difference D2).
  return 0;
}

const run::HostRunner kRunner{.run = [](const run::RunConfig& run_config, const run::Settings& settings) {
  Config config = settings.host<Config>();
  config.seconds = settings.seconds;
  config.force = settings.force;
  config.quiet = settings.quiet;
  return run(run_config, config);
}};

}  // namespace glimmora::hosts::recorder
