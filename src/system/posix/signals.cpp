#include "system/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace glimmora::system {

namespace {

constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 2> kIgnoredSignals = {SIGPIPE, SIGXFSZ};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, 0};

// The lists, 0-terminated; the real-time signals are known only at run time.
struct Lists {
  int stop[kStopSignals.size() + 1] = {};
  int ending[NSIG] = {};
  Lists() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) stop[i] = kStopSignals[i];
    std::size_t n = 0;
    for (const int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGXCPU})
      ending[n++] = sig;
#ifdef SIGSTKFLT
    ending[n++] = SIGSTKFLT;
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && n + 1 < NSIG; ++sig) ending[n++] = sig;
  }
};
const Lists& lists() {
  static const Lists kLists;
  return kLists;
}

// Everything the handlers need, in plain static storage.
std::atomic<StopRequest*> g_stop{nullptr};
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_hung_up{false};
std::atomic<bool> g_repeated{false};  // a SIGINT, SIGTERM or SIGQUIT came
std::atomic<bool> g_active{false};
std::atomic<bool> g_cleaned_up{false};
std::atomic<bool> g_ever_attached{false};  // a run was attached: stop signals ask, they do not end
std::atomic<int> g_holds{0};
// The watchdog: woken by the first stop signal (sem_post is async-signal-safe), it ends the process
// if the guard is still there when the grace is over.
sem_t g_watchdog_wake;
std::atomic<bool> g_watchdog_quit{false};
int g_grace_ms = 0;
pthread_t g_watchdog;
bool g_watchdog_running = false;
void (*g_last_words)() = nullptr;
struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

constexpr std::size_t kMaxFiles = 8;
constexpr std::size_t kMaxFolders = 2;
constexpr std::size_t kMaxPath = 4096;
char g_files[kMaxFiles][kMaxPath];
std::atomic<bool> g_file_used[kMaxFiles];
char g_folders[kMaxFolders][kMaxPath];
std::atomic<bool> g_folder_used[kMaxFolders];
std::atomic<pid_t> g_child{0};

// Removes every entry of a folder (files only, as the folders registered hold), then the folder.
// Async-signal-safe: only open, getdents64, unlinkat, close and rmdir.
void empty_and_remove(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(struct dirent64) char buffer[4096];
    // Entries removed while the folder is read may shift what is left: read it again until empty.
    for (bool removed = true; removed;) {
      removed = false;
      ::lseek(fd, 0, SEEK_SET);
      ssize_t n;
      while ((n = ::getdents64(fd, reinterpret_cast<struct dirent64*>(buffer), sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
          at += entry->d_reclen;
          const char* name = entry->d_name;
          if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
          if (::unlinkat(fd, name, 0) == 0) removed = true;
        }
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

// What every way of ending at once does first, once: the host's last words, the child killed, the
// files and folders being written removed.
void clean_up() {
  if (g_cleaned_up.exchange(true)) return;
  if (g_last_words) g_last_words();
  if (const pid_t child = g_child.load(); child > 0) ::kill(child, SIGKILL);
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    if (g_file_used[i].load()) ::unlink(g_files[i]);
  }
  for (std::size_t i = 0; i < kMaxFolders; ++i) {
    if (g_folder_used[i].load()) empty_and_remove(g_folders[i]);
  }
}

// Ends the process by `sig` after cleaning up.
[[noreturn]] void abandon(int sig) {
  clean_up();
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
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  _exit(128 + sig);
}

extern "C" void on_stop_signal(int sig) {
  const int saved_errno = errno;
  int expected = 0;
  const bool first = g_stop_signal.compare_exchange_strong(expected, sig);
  // Before a run is attached nothing has started that a stop would complete, and what is under way
  // (a display connection, a probe, an output being opened) may block for good: end now
  // (difference D24).
  if (!g_ever_attached.load()) abandon(sig);
  if (first) ::sem_post(&g_watchdog_wake);
  if (sig == SIGHUP) {
    g_hung_up.store(true);  // the terminal is gone; this alone never ends the process at once
  } else if (g_repeated.exchange(true)) {
    abandon(sig);  // asked again: end now
  }
  if (StopRequest* stop = g_stop.load()) stop->request();
  errno = saved_errno;
}

// Every other signal that ends the process: at once, but tidily (difference D46).
extern "C" void on_ending_signal(int sig) {
  abandon(sig);
}

// A fault: clean up, then on to what handled it before. A fault the processor raised happens again
// when this returns and reaches that handler; one sent by someone is sent again.
extern "C" void on_fault(int sig, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  clean_up();
  ::sigaction(sig, &g_previous[sig], nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
  errno = saved_errno;
}

sigset_t held_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int* sig = lists().stop; *sig; ++sig) sigaddset(&set, *sig);
  for (const int* sig = lists().ending; *sig; ++sig) sigaddset(&set, *sig);
  return set;
}

std::int64_t monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps up to `ms` (in steps of a few milliseconds) or until the guard goes (true).
bool quit_within(std::int64_t ms) {
  const std::int64_t until = monotonic_ms() + ms;
  for (;;) {
    if (g_watchdog_quit.load()) return true;
    const std::int64_t left = until - monotonic_ms();
    if (left <= 0) return false;
    const timespec step{0, static_cast<long>(std::min<std::int64_t>(left, 5)) * 1000000};
    ::nanosleep(&step, nullptr);
  }
}

extern "C" void* watchdog_main(void*) {
  while (::sem_wait(&g_watchdog_wake) != 0) {
  }
  if (g_watchdog_quit.load()) return nullptr;
  // A stop was asked for. Whatever is still waiting when the grace is over (a display server that
  // does not answer, a pipe nobody reads) is not waited for: the process ends as by a second signal.
  // Putting outputs in place is never cut: it is short and ends in a known state.
  const std::int64_t deadline = monotonic_ms() + g_grace_ms;
  for (;;) {
    const std::int64_t left = deadline - monotonic_ms();
    if (quit_within(left > 0 ? left : 0)) return nullptr;
    if (g_holds.load() == 0) break;
    if (quit_within(5)) return nullptr;
  }
  abandon(g_stop_signal.load());
}

void install(int sig, const struct sigaction& action) {
  ::sigaction(sig, nullptr, &g_previous[sig]);
  g_installed[sig] = true;
  ::sigaction(sig, &action, nullptr);
}

bool ignored_now(int sig) {
  struct sigaction current {};
  ::sigaction(sig, nullptr, &current);
  return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
}

bool default_now(int sig) {
  struct sigaction current {};
  ::sigaction(sig, nullptr, &current);
  return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
}

void register_path(char (*slots)[kMaxPath], std::atomic<bool>* used, std::size_t count, const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= kMaxPath) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (used[i].load()) continue;
    std::memcpy(slots[i], path, length + 1);
    used[i].store(true);
    return;
  }
}

void forget_path(char (*slots)[kMaxPath], std::atomic<bool>* used, std::size_t count, const char* path) {
  for (std::size_t i = 0; i < count; ++i) {
    if (used[i].load() && std::strcmp(slots[i], path) == 0) used[i].store(false);
  }
}

}  // namespace

SignalGuard::SignalGuard(Options options) {
  if (g_active.exchange(true)) throw std::logic_error("one signal guard at a time");
  g_stop.store(nullptr);
  g_stop_signal.store(0);
  g_repeated.store(false);
  g_hung_up.store(false);
  g_cleaned_up.store(false);
  g_last_words = options.last_words;
  for (bool& installed : g_installed) installed = false;
  g_ever_attached.store(false);
  g_holds.store(0);
  g_grace_ms = options.stop_grace_ms;
  g_watchdog_quit.store(false);
  ::sem_init(&g_watchdog_wake, 0, 0);
  if (options.stop_grace_ms >= 0) {
    // The watchdog takes no signal: they go to the program's threads.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    g_watchdog_running = ::pthread_create(&g_watchdog, nullptr, watchdog_main, nullptr) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  action.sa_flags = options.interrupt_calls ? 0 : SA_RESTART;
  action.sa_mask = held_signals();
  for (const int sig : kStopSignals) {
    // Under nohup a hang-up is meant to pass unnoticed; the others are caught even when the shell
    // set them to be ignored (a job started in the background), so that kill -INT still works.
    if (sig == SIGHUP && ignored_now(sig)) continue;
    install(sig, action);
  }

  struct sigaction ending {};
  ending.sa_handler = on_ending_signal;
  ending.sa_mask = held_signals();
  for (const int* sig = lists().ending; *sig; ++sig) {
    // One that is ignored stays so (nohup, a shell's trap); one with a handler of someone else's (a
    // profiler's SIGPROF) stays theirs.
    if (default_now(*sig)) install(*sig, ending);
  }

  struct sigaction fault {};
  fault.sa_sigaction = on_fault;
  fault.sa_flags = SA_SIGINFO;
  sigfillset(&fault.sa_mask);
  for (const int* sig = kFaultSignals; *sig; ++sig) {
    if (!ignored_now(*sig)) install(*sig, fault);
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int sig : kIgnoredSignals) install(sig, ignore);
}

SignalGuard::~SignalGuard() {
  if (g_watchdog_running) {
    g_watchdog_quit.store(true);
    ::sem_post(&g_watchdog_wake);
    ::sem_post(&g_watchdog_wake);
    ::pthread_join(g_watchdog, nullptr);
    g_watchdog_running = false;
  }
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_installed[sig]) ::sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
  }
  g_last_words = nullptr;
  g_child.store(0);
  for (auto& used : g_file_used) used.store(false);
  for (auto& used : g_folder_used) used.store(false);
  g_stop.store(nullptr);
  g_stop_signal.store(0);
  g_hung_up.store(false);
  g_repeated.store(false);
  g_ever_attached.store(false);
  ::sem_destroy(&g_watchdog_wake);
  g_active.store(false);
}

void SignalGuard::attach_for_life(StopRequest& stop) noexcept {
  g_stop.store(&stop);
  g_ever_attached.store(true);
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
  register_path(g_files, g_file_used, kMaxFiles, path);
}

void SignalGuard::forget_on_abandon(const char* path) noexcept {
  forget_path(g_files, g_file_used, kMaxFiles, path);
}

void SignalGuard::remove_folder_on_abandon(const char* path) noexcept {
  register_path(g_folders, g_folder_used, kMaxFolders, path);
}

void SignalGuard::forget_folder_on_abandon(const char* path) noexcept {
  forget_path(g_folders, g_folder_used, kMaxFolders, path);
}

void SignalGuard::kill_on_abandon(ProcessId child) noexcept {
  g_child.store(static_cast<pid_t>(child));
}

SignalGuard::Hold::Hold() noexcept {
  static_assert(sizeof(sigset_t) <= sizeof previous_);
  const sigset_t set = held_signals();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &set, &previous);
  std::memcpy(previous_, &previous, sizeof previous);
  g_holds.fetch_add(1);
}

SignalGuard::Hold::~Hold() {
  g_holds.fetch_sub(1);
  if (kept_) return;
  sigset_t previous;
  std::memcpy(&previous, previous_, sizeof previous);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

const int* SignalGuard::stop_signals() noexcept {
  return lists().stop;
}

const int* SignalGuard::ending_signals() noexcept {
  return lists().ending;
}

const int* SignalGuard::fault_signals() noexcept {
  return kFaultSignals;
}

}  // namespace glimmora::system
