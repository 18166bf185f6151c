#include "platform/signals.h"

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

// Everything the handler needs, in plain static storage.
std::atomic<StopRequest*> g_stop{nullptr};
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_hung_up{false};
std::atomic<bool> g_repeated{false};  // a SIGINT, SIGTERM or SIGQUIT came
std::atomic<bool> g_active{false};
void (*g_last_words)() = nullptr;
struct sigaction g_previous[NSIG];

constexpr std::size_t kMaxFiles = 8;
constexpr std::size_t kMaxPath = 4096;
char g_files[kMaxFiles][kMaxPath];
std::atomic<bool> g_file_used[kMaxFiles];
std::atomic<pid_t> g_child{0};

void abandon(int sig) {
  if (g_last_words) g_last_words();
  if (const pid_t child = g_child.load(); child > 0) ::kill(child, SIGKILL);
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    if (g_file_used[i].load()) ::unlink(g_files[i]);
  }
  ::sigaction(sig, &g_previous[sig], nullptr);
  if (g_previous[sig].sa_handler == SIG_IGN || g_previous[sig].sa_handler == SIG_DFL ||
      (g_previous[sig].sa_flags & SA_SIGINFO)) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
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

}  // namespace

SignalGuard::SignalGuard(Options options) {
  if (g_active.exchange(true)) throw std::logic_error("one signal guard at a time");
  g_stop.store(nullptr);
  g_stop_signal.store(0);
  g_repeated.store(false);
  g_hung_up.store(false);
  g_last_words = options.last_words;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  action.sa_flags = options.interrupt_calls ? 0 : SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
  for (const int sig : kStopSignals) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    // Under nohup a hang-up is meant to pass unnoticed; the others are caught even when the shell
    // set them to be ignored (a job started in the background), so that kill -INT still works.
    if (sig == SIGHUP && g_previous[sig].sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int sig : kIgnoredSignals) ::sigaction(sig, &ignore, &g_previous[sig]);
}

SignalGuard::~SignalGuard() {
  for (const int sig : kStopSignals) ::sigaction(sig, &g_previous[sig], nullptr);
  for (const int sig : kIgnoredSignals) ::sigaction(sig, &g_previous[sig], nullptr);
  g_last_words = nullptr;
  g_child.store(0);
  for (auto& used : g_file_used) used.store(false);
  g_stop.store(nullptr);
  g_stop_signal.store(0);
  g_hung_up.store(false);
  g_repeated.store(false);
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
