// What signals do to a run, the same for every host. Every signal whose default action would end the
// process is handled, so that the terminal is given back, a half-written file removed and the encoder
// stopped however the process ends:
//
// - SIGINT, SIGTERM, SIGHUP and SIGQUIT ask the run to end as Escape does (the stop request), so
//   the exit message, the trace and any output file are completed or taken back properly. A second
//   SIGINT, SIGTERM or SIGQUIT, when the first did not end the run soon enough for the user, ends the
//   process at once: the host's last words run (giving the terminal back, removing a half-written
//   file), then the signal's own default action. A hang-up that was ignored when the run began
//   (nohup) stays ignored; the others are caught even when a shell ignored them for a background job.
// - Every other signal that ends a process by default (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
//   SIGIO, SIGXCPU, SIGPWR, SIGSTKFLT and the real-time signals) ends it at once, as it would have:
//   whoever sends one of these means the process to go, and SIGXCPU leaves little time. Only the
//   last words, the registered files and the registered child come first, and the signal is raised
//   again so that the parent sees what ended the process. One that was ignored when the guard came
//   (nohup, a shell's trap) stays ignored, and one with a handler of its own (a profiler's) keeps it.
// - The faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) get the same last words,
//   then go on to whatever handled them before: the default (a core dump), or a sanitizer's report.
// - SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or past the file-size limit fails and
//   is reported as a failed write instead of ending the process silently.
// - Slow system calls interrupted by the stop signals are restarted, so that console output is never
//   cut short; a host that blocks on another process (the recorder writing to an encoder) asks for
//   them to be interrupted instead, and looks at the stop request when they return.
//
// One guard lives at a time, for the length of a run; it puts back what it found when it goes.
#pragma once

#include <sys/types.h>

#include <csignal>

#include "platform/stop.h"

namespace glimmora::platform {

class SignalGuard {
 public:
  struct Options {
    // Interrupt slow system calls instead of restarting them.
    bool interrupt_calls = false;
    // Run before the process ends at once (a second signal, an ending signal, a fault), once. Must be
    // async-signal-safe.
    void (*last_words)() = nullptr;
  };

  // Until attach(), a stop signal is only noted, and passed on when the run's stop request is attached.
  explicit SignalGuard(Options options);
  SignalGuard(StopRequest& stop, Options options) : SignalGuard(options) { attach_for_life(stop); }
  explicit SignalGuard(StopRequest& stop) : SignalGuard(stop, Options{}) {}
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Passes stop signals on to `stop` for as long as the returned object lives (not longer than the
  // stop request itself).
  class Attachment {
   public:
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

   private:
    friend class SignalGuard;
    Attachment() = default;
  };
  [[nodiscard]] Attachment attach(StopRequest& stop) noexcept;

  // The first signal that asked the run to stop, 0 if none did.
  static int stop_signal() noexcept;
  // True once SIGHUP came: the terminal is gone.
  static bool hung_up() noexcept;

  // Files to remove and a child process to kill if the process has to end at once. Paths longer
  // than the limit of the async-signal-safe list are left out.
  static void remove_on_abandon(const char* path) noexcept;
  static void forget_on_abandon(const char* path) noexcept;
  static void kill_on_abandon(pid_t child) noexcept;

 private:
  static void attach_for_life(StopRequest& stop) noexcept;
};

}  // namespace glimmora::platform
