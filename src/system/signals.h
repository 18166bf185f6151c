// What signals do to a run, the same for every host. Every signal that ends the process leaves
// nothing behind: no file being written, no encoder still running, no terminal left in raw mode.
//
// - SIGINT, SIGTERM, SIGHUP and SIGQUIT ask the run to end as Escape does (the stop request), so
//   the exit message, the trace and any output file are completed or taken back properly. A second
//   SIGINT, SIGTERM or SIGQUIT, when the first did not end the run soon enough for the user, ends the
//   process at once: the host's last words run (giving the terminal back), the files being written are
//   removed and the child process is killed, then the signal's own default action follows. A hang-up
//   that was ignored when the run began (nohup) stays ignored; the others are caught even when a shell
//   ignored them for a background job (difference D18).
// - Every other signal whose default action ends the process and that someone may send (SIGUSR1,
//   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGXCPU, SIGSTKFLT and the real-time
//   signals) ends it at once, as a second SIGINT does: last words, files removed, child killed, then
//   the signal's default action, so that the process still ends by that signal (128 + its number for
//   the shell). They do not ask for a stop: nobody sends them to ask a program to finish its work.
//   One of them that was ignored when the run began stays ignored, and one with a handler of its own
//   (a profiler's SIGPROF) keeps it (difference D46).
// - A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) removes the files and kills
//   the child too, then goes on to whatever handled it before (the default core dump, a sanitizer's
//   report, the terminal's own restoring handler).
// - SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or past the file-size limit fails and
//   is reported as a failed write instead of ending the process silently (differences D3 and D18).
// - A stop signal that comes before the run is attached ends the process at once, as a second one
//   would: nothing has started that a stop would complete, and start-up may be blocked in a call
//   that does not return (a display server held by another client's grab, a pipe nobody opens)
//   (difference D24).
// - Once a stop was asked for, the run has a short grace to end (two seconds unless the host says
//   otherwise); if the guard is still there then, because something the run waits for does not
//   answer, the process ends at once as on a second signal. A Hold (putting outputs in place) is
//   never cut: the grace waits for it (difference D24).
// - Slow system calls interrupted by these signals are restarted, so that console output is never
//   cut short; a host that blocks on another process (the recorder writing to an encoder) asks for
//   them to be interrupted instead, and looks at the stop request when they return.
// - SIGKILL cannot be caught. Files written through an unnamed temporary (AtomicFile) vanish with the
//   process even then; anything else registered here stays.
//
// One guard lives at a time, for the length of a run; it puts back what it found when it goes.
#pragma once

#include <cstdint>

#include "system/stop.h"

namespace glimmora::system {

class SignalGuard {
 public:
  struct Options {
    // Interrupt slow system calls instead of restarting them.
    bool interrupt_calls = false;
    // Run before the process ends at once (a second signal). Must be async-signal-safe.
    void (*last_words)() = nullptr;
    // How long after the first stop signal the guard waits for the run to end before it ends the
    // process at once, as a second signal would; -1: no limit.
    int stop_grace_ms = kStopGraceMs;
  };
  static constexpr int kStopGraceMs = 2000;

  // Until a run is attached, a stop signal ends the process at once: the run has not started, and
  // what happens before it (a display connection, a probe, an output being opened) may wait for good.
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

  // Files to remove, folders to empty and remove, and a child process to kill if the process has to
  // end at once. They may be registered before the guard is made; the guard forgets them when it goes.
  // Paths longer than the limit of the async-signal-safe list are left out.
  static void remove_on_abandon(const char* path) noexcept;
  static void forget_on_abandon(const char* path) noexcept;
  static void remove_folder_on_abandon(const char* path) noexcept;
  static void forget_folder_on_abandon(const char* path) noexcept;
  // A process id as the system gives it (pid_t on POSIX, a DWORD on Windows); 0 for none.
  using ProcessId = std::int64_t;
  static void kill_on_abandon(ProcessId child) noexcept;

  // Keeps every signal of this policy but the faults waiting, in the calling thread, while it lives:
  // for the few steps that put several files in place, which must not stop half-way. What came in the
  // meantime takes effect when it goes.
  class Hold {
   public:
    Hold() noexcept;
    ~Hold();
    // Keeps what came waiting for good: the run's work is done (its outputs are in place) and what
    // is left is to return; a signal now is too late to undo that, and does not make it a failure.
    void keep() noexcept { kept_ = true; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    // The calling thread's signal mask as it was (a sigset_t on POSIX), kept as plain bytes here so
    // that this header needs no system header.
    alignas(8) unsigned char previous_[128] = {};
    bool kept_ = false;
  };

  // The signals of each kind above, for tests: those that ask for a stop, those that end the process
  // at once, and the faults. Each list ends with 0.
  static const int* stop_signals() noexcept;
  static const int* ending_signals() noexcept;
  static const int* fault_signals() noexcept;

 private:
  static void attach_for_life(StopRequest& stop) noexcept;
};

}  // namespace glimmora::system
