#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace glimmora::platform {

namespace {

constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 2> kIgnoredSignals = {SIGPIPE, SIGXFSZ};
// The process's own faults (and abort()).
constexpr std::array<int, 7> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// Every other signal whose default action ends the process; the real-time signals are added when the
// guard is made (their range is known only then).
constexpr int kEndingSignals[] = {
    SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Everything the handlers need, in plain static storage.
std::atomic<StopRequest*> g_stop{nullptr};
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_hung_up{false};
std::atomic<bool> g_repeated{false};    // a SIGINT, SIGTERM or SIGQUIT came
std::atomic<bool> g_abandoning{false};  // the process is ending at once: the last words were said
std::atomic<bool> g_active{false};
void (*g_last_words)() = nullptr;
struct sigaction g_previous[NSIG];
bool g_taken[NSIG];  // the guard changed the signal's action (and puts it back)

constexpr std::size_t kMaxFiles = 8;
constexpr std::size_t kMaxPath = 4096;
char g_files[kMaxFiles][kMaxPath];
std::atomic<bool> g_file_used[kMaxFiles];
std::atomic<pid_t> g_child{0};

// The host's last words, the encoder killed, half-written files removed: once, whatever comes next.
void say_last_words() {
  if (g_abandoning.exchange(true)) return;
  if (g_last_words) g_last_words();
  if (const pid_t child = g_child.load(); child > 0) ::kill(child, SIGKILL);
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    if (g_file_used[i].load()) ::unlink(g_files[i]);
  }
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Ends the process at once, by the signal itself so that its parent sees what ended it.
[[noreturn]] void abandon(int sig) {
  say_last_words();
  ::sigaction(sig, &g_previous[sig], nullptr);
  if (g_previous[sig].sa_handler == SIG_IGN || g_previous[sig].sa_handler == SIG_DFL ||
      (g_previous[sig].sa_flags & SA_SIGINFO)) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  }
  unblock(sig);
  ::raise(sig);
  _exit(128 + sig);
}

extern "C" void on_stop_signal(int sig) {
  const int saved_errno = errno;
  int expected = 0;
  g_stop_signal.compare_exchange_strong(expected, sig);
  if (sig == SIGHUP) {
    g_hung_up.store(true);  // the terminal is gone; this alone never ends the process at once
  } else if (g_repeated.exchange(true)) {
    abandon(sig);  // asked again: end now
  }
  if (StopRequest* stop = g_stop.load()) stop->request();
  errno = saved_errno;
}

extern "C" void on_ending_signal(int sig) {
  abandon(sig);
}

extern "C" void on_fault(int sig, siginfo_t* info, void* /*context*/) {
  say_last_words();
  // What was there before (the default: a core dump; a sanitizer's report) follows.
  ::sigaction(sig, &g_previous[sig], nullptr);
  if (g_previous[sig].sa_handler == SIG_IGN) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  }
  if (info == nullptr || info->si_code <= 0) {
    // Sent (kill, raise, abort): send it again. A real fault happens again by itself when the
    // instruction is retried on return, with its own details for whoever handles it.
    unblock(sig);
    ::raise(sig);
  }
}

template <typename F>
void for_each_ending_signal(F f) {
  for (const int sig : kEndingSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) f(sig);
}

}  // namespace

SignalGuard::SignalGuard(Options options) {
  if (g_active.exchange(true)) throw std::logic_error("one signal guard at a time");
  g_stop.store(nullptr);
  g_stop_signal.store(0);
  g_repeated.store(false);
  g_hung_up.store(false);
  g_abandoning.store(false);
  g_last_words = options.last_words;
  for (bool& taken : g_taken) taken = false;

  // No handler of the guard runs inside another one for an outside signal.
  sigset_t outside;
  sigemptyset(&outside);
  for (const int sig : kStopSignals) sigaddset(&outside, sig);
  for_each_ending_signal([&](int sig) { sigaddset(&outside, sig); });
  const auto take = [](int sig, const struct sigaction& action) {
    g_taken[sig] = ::sigaction(sig, &action, nullptr) == 0;  // a debugger may keep one for itself
  };

  struct sigaction stop_action {};
  stop_action.sa_handler = on_stop_signal;
  stop_action.sa_flags = options.interrupt_calls ? 0 : SA_RESTART;
  stop_action.sa_mask = outside;
  for (const int sig : kStopSignals) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    // Under nohup a hang-up is meant to pass unnoticed; the others are caught even when the shell
    // set them to be ignored (a job started in the background), so that kill -INT still works.
    if (sig == SIGHUP && g_previous[sig].sa_handler == SIG_IGN) continue;
    take(sig, stop_action);
  }

  // The others only where they would end the process now: one ignored (by nohup, a shell's trap)
  // stays ignored, and one with a handler of its own (a profiler's SIGPROF) keeps it.
  struct sigaction ending_action {};
  ending_action.sa_handler = on_ending_signal;
  ending_action.sa_mask = outside;
  for_each_ending_signal([&](int sig) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    if (g_previous[sig].sa_handler == SIG_DFL && !(g_previous[sig].sa_flags & SA_SIGINFO)) {
      take(sig, ending_action);
    }
  });

  struct sigaction fault_action {};
  fault_action.sa_sigaction = on_fault;
  fault_action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  fault_action.sa_mask = outside;
  for (const int sig : kFaultSignals) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    if (g_previous[sig].sa_handler == SIG_IGN && !(g_previous[sig].sa_flags & SA_SIGINFO)) continue;
    take(sig, fault_action);
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int sig : kIgnoredSignals) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    take(sig, ignore);
  }
}

SignalGuard::~SignalGuard() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_taken[sig]) ::sigaction(sig, &g_previous[sig], nullptr);
    g_taken[sig] = false;
  }
  g_last_words = nullptr;
  g_child.store(0);
  for (auto& used : g_file_used) used.store(false);
  g_stop.store(nullptr);
  g_stop_signal.store(0);
  g_hung_up.store(false);
  g_repeated.store(false);
  g_abandoning.store(false);
  g_active.store(false);
}

void SignalGuard::attach_for_life(StopRequest& stop) noexcept {
  g_stop.store(&stop);
  if (g_stop_signal.load() != 0) stop.request();
}

SignalGuard::Attachment SignalGuard::attach(StopRequest& stop) noexcept {
  attach_for_life(stop);
  return Attachment{};
}

SignalGuard::Attachment::~Attachment() {
  g_stop.store(nullptr);
}

int SignalGuard::stop_signal() noexcept {
  return g_stop_signal.load();
}

bool SignalGuard::hung_up() noexcept {
  return g_hung_up.load();
}

void SignalGuard::remove_on_abandon(const char* path) noexcept {
  const std::size_t length = std::strlen(path);
  if (length >= kMaxPath) return;
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    if (g_file_used[i].load()) continue;
    std::memcpy(g_files[i], path, length + 1);
    g_file_used[i].store(true);
    return;
  }
}

void SignalGuard::forget_on_abandon(const char* path) noexcept {
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    if (g_file_used[i].load() && std::strcmp(g_files[i], path) == 0) g_file_used[i].store(false);
  }
}

void SignalGuard::kill_on_abandon(pid_t child) noexcept {
  g_child.store(child);
}

}  // namespace glimmora::platform
