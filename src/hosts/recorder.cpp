// The recorder: runs the program on the virtual clock, exactly as on screen, and writes what the
// screen shows to a GIF, a PNG (or a numbered PNG sequence) or a video, as fast as the machine allows.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/hosts.h"
#include "hosts/recorder/capture.h"
#include "hosts/recorder/outputs.h"
#include "hosts/recorder/progress.h"
#include "hosts/recorder/timeline.h"
#include "hosts/session.h"

namespace glimmora::hosts {

namespace {

volatile std::sig_atomic_t g_signal = 0;

void on_signal(int signal) {
  g_signal = signal;
  Session::request_quit();
}

// For the length of a recording: Ctrl+C and SIGTERM stop the run (and so the recording, which is then
// taken back); a closed pipe or a file-size limit makes a write fail instead of ending the process.
class SignalGuard {
 public:
  SignalGuard() {
    g_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns, and looks at the flag
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_);
    sigaction(SIGXFSZ, &ignore, &old_xfsz_);
  }
  ~SignalGuard() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
    sigaction(SIGXFSZ, &old_xfsz_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  struct sigaction old_pipe_ {};
  struct sigaction old_xfsz_ {};
};

[[noreturn]] void interrupted() {
  const int signal = g_signal;
  throw app::Failure(128 + signal, std::string("recording stopped by ") +
                                       (signal == SIGTERM ? "SIGTERM" : "SIGINT") + "; nothing was written");
}

}  // namespace

int run_record(const app::Options& options) {
  using namespace recorder;
  SignalGuard signals;
  // Keep freed memory for reuse rather than giving it back at once: encoders allocate and free large
  // buffers for every picture, and returning them to the system each time costs more than the work.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  platform::VirtualClock clock;
  Session session(options, clock);
  std::unique_ptr<Output> output = open_output(options, [] { return g_signal != 0; });

  const std::optional<Ticks> length =
      options.seconds ? std::optional<Ticks>(seconds_to_ticks(*options.seconds)) : std::nullopt;
  ProgressBar bar(stderr);
  Capture capture(*output, length);
  capture.on_length = [] { Session::request_quit(); };
  platform::Machine& machine = session.machine();
  capture.on_refresh = [&](Ticks recorded) {
    if (!bar.enabled()) return;
    const double seconds = static_cast<double>(recorded) / static_cast<double>(platform::kDotClockHz);
    if (length) {
      const auto total =
          static_cast<std::uint64_t>((*length + platform::kRefreshTicks - 1) / platform::kRefreshTicks);
      bar.update(static_cast<std::uint64_t>(recorded / platform::kRefreshTicks), total, seconds);
    } else {
      bar.update(static_cast<std::uint64_t>(std::max(machine.frame(), 0)), *options.frames, seconds);
    }
  };
  session.add_host(capture);

  int status = 0;
  try {
    status = session.run();
  } catch (const app::Failure&) {
    bar.clear();
    if (g_signal) interrupted();
    throw;
  }
  bar.clear();
  if (g_signal) interrupted();
  if (!capture.started()) {
    throw app::Failure(app::kExitSoftware,
                       "the program ended before it showed anything; nothing was written");
  }
  try {
    output->complete(capture.recorded(), capture.last());
  } catch (const app::Failure&) {
    if (g_signal) interrupted();
    throw;
  }
  if (g_signal) interrupted();
  output->commit();
  if (isatty(STDERR_FILENO) == 1) {
    const double seconds =
        static_cast<double>(capture.recorded()) / static_cast<double>(platform::kDotClockHz);
    std::fprintf(stderr, "glimmora: recorded %.2f s to %s (%s)\n", seconds, options.record_file.c_str(),
                 output->summary().c_str());
  }
  return status;
}

}  // namespace glimmora::hosts
