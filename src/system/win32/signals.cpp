#include "system/signals.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "system/win32/wide.h"

// Windows has no signals to speak of. What asks a console program to end are console control
// events, each handled on a thread the system starts for it: Ctrl+C and Ctrl+Break ask the run to end
// as Escape does (a second ends the process at once), and closing the console, logging off or
// shutting down ask for the same but leave the program only a few seconds before Windows ends it.
// They are told apart by the numbers of the C library's signals: SIGINT for Ctrl+C, SIGBREAK for
// Ctrl+Break, SIGTERM for the others; a process ended at once exits with 128 + that number, as a
// POSIX shell reports a process a signal ended. A fault (an exception nobody handles, abort()) removes
// the files and kills the child before Windows reports it (difference D50).

namespace glimmora::system {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGBREAK, SIGTERM, 0};
constexpr int kEndingSignals[] = {0};
constexpr int kFaultSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGABRT, 0};

std::atomic<StopRequest*> g_stop{nullptr};
std::atomic<int> g_stop_signal{0};
std::atomic<bool> g_hung_up{false};
std::atomic<bool> g_repeated{false};
std::atomic<bool> g_active{false};
std::atomic<bool> g_cleaned_up{false};
std::atomic<bool> g_ever_attached{false};
std::atomic<bool> g_hold_kept{false};
void (*g_last_words)() = nullptr;
int g_grace_ms = 0;

// The watchdog, the console handlers and the holds meet here (a mutex and a condition variable:
// what is simplest and proved steady under Wine too).
std::mutex g_mutex;
std::condition_variable g_changed;
int g_holds = 0;            // under g_mutex
bool g_stop_asked = false;  // under g_mutex: the first stop event came
bool g_guard_gone = false;  // under g_mutex
std::thread g_watchdog;

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
void (*g_previous_abort)(int) = SIG_DFL;

constexpr std::size_t kMaxFiles = 8;
constexpr std::size_t kMaxFolders = 2;
constexpr std::size_t kMaxPath = 4096;
// Each registered path as given (to forget it by) and in UTF-16 (to remove it without allocating).
char g_files[kMaxFiles][kMaxPath];
wchar_t g_wide_files[kMaxFiles][kMaxPath];
std::atomic<bool> g_file_used[kMaxFiles];
char g_folders[kMaxFolders][kMaxPath];
wchar_t g_wide_folders[kMaxFolders][kMaxPath];
std::atomic<bool> g_folder_used[kMaxFolders];
std::atomic<SignalGuard::ProcessId> g_child{0};

// Removes the files of a folder (the folders registered hold files only), then the folder.
void empty_and_remove(const wchar_t* folder) {
  wchar_t pattern[kMaxPath + 2];
  const std::size_t length = std::wcslen(folder);
  if (length + 3 > kMaxPath) return;
  std::wmemcpy(pattern, folder, length);
  std::wmemcpy(pattern + length, L"\\*", 3);
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      wchar_t file[kMaxPath + MAX_PATH + 2];
      const std::size_t name = std::wcslen(found.cFileName);
      std::wmemcpy(file, folder, length);
      file[length] = L'\\';
      std::wmemcpy(file + length + 1, found.cFileName, name + 1);
      ::DeleteFileW(file);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder);
}

// What every way of ending at once does first, once: the host's last words, the child killed, the
// files and folders being written removed.
void clean_up() {
  if (g_cleaned_up.exchange(true)) return;
  if (g_last_words) g_last_words();
  if (const SignalGuard::ProcessId child = g_child.load(); child > 0) {
    if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(child))) {
      ::TerminateProcess(process, 1);
      ::CloseHandle(process);
    }
  }
  for (std::size_t i = 0; i < kMaxFiles; ++i) {
    if (g_file_used[i].load()) ::DeleteFileW(g_wide_files[i]);
  }
  for (std::size_t i = 0; i < kMaxFolders; ++i) {
    if (g_folder_used[i].load()) empty_and_remove(g_wide_folders[i]);
  }
}

// Ends the process at once after cleaning up, with 128 + the signal's number. A Hold in progress is
// waited for; one that was kept means the run's work is done, and then nothing is cut.
void abandon(int sig) {
  {
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_holds == 0; });
    if (g_hold_kept.load()) return;
  }
  clean_up();
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(128 + sig));
}

int signal_of(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    default:  // closing the console, logging off, shutting down
      return SIGTERM;
  }
}

BOOL WINAPI on_console_event(DWORD event) {
  if (!g_active.load()) return FALSE;
  const int sig = signal_of(event);
  int expected = 0;
  const bool first = g_stop_signal.compare_exchange_strong(expected, sig);
  // Before a run is attached nothing has started that a stop would complete (difference D24).
  if (!g_ever_attached.load()) {
    abandon(sig);
    return TRUE;
  }
  if (first) {
    const std::lock_guard lock(g_mutex);
    g_stop_asked = true;
  }
  if (StopRequest* stop = g_stop.load()) stop->request();
  g_changed.notify_all();
  if (sig != SIGTERM) {
    if (g_repeated.exchange(true)) abandon(sig);  // asked again: end now
    return TRUE;
  }
  // The console is going away: Windows ends the process as soon as this returns, and in any case a
  // few seconds after the event. The run is given the time to end and the program to return from main
  // (which ends the process, this thread with it); the watchdog cuts it short after the grace.
  g_hung_up.store(true);
  {
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_guard_gone; });
  }
  ::Sleep(4000);
  return TRUE;
}

LONG WINAPI on_fault(EXCEPTION_POINTERS* exception) {
  clean_up();
  return g_previous_filter ? g_previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void on_abort(int sig) {
  clean_up();
  std::signal(sig, g_previous_abort == SIG_ERR ? SIG_DFL : g_previous_abort);
  std::raise(sig);
}

void watchdog_main() {
  std::unique_lock lock(g_mutex);
  g_changed.wait(lock, [] { return g_stop_asked || g_guard_gone; });
  if (g_guard_gone) return;
  // A stop was asked for. Whatever is still waiting when the grace is over is not waited for: the
  // process ends as by a second Ctrl+C. Putting outputs in place is never cut (abandon waits for it).
  if (g_changed.wait_for(lock, std::chrono::milliseconds(g_grace_ms), [] { return g_guard_gone; })) return;
  lock.unlock();
  abandon(g_stop_signal.load());
}

void register_path(char (*slots)[kMaxPath], wchar_t (*wide)[kMaxPath], std::atomic<bool>* used,
                   std::size_t count, const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= kMaxPath) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (used[i].load()) continue;
    if (!win32::widen_into(path, wide[i], kMaxPath)) return;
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
  g_ever_attached.store(false);
  g_hold_kept.store(false);
  g_last_words = options.last_words;
  g_grace_ms = options.stop_grace_ms;
  {
    const std::lock_guard lock(g_mutex);
    g_holds = 0;
    g_stop_asked = false;
    g_guard_gone = false;
  }
  if (options.stop_grace_ms >= 0) g_watchdog = std::thread(watchdog_main);
  // A program started in a new process group has Ctrl+C turned off; it is turned back on here.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  g_previous_filter = ::SetUnhandledExceptionFilter(on_fault);
  g_previous_abort = std::signal(SIGABRT, on_abort);
}

SignalGuard::~SignalGuard() {
  {
    const std::lock_guard lock(g_mutex);
    g_guard_gone = true;
  }
  g_changed.notify_all();
  if (g_watchdog.joinable()) g_watchdog.join();
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  ::SetUnhandledExceptionFilter(g_previous_filter);
  std::signal(SIGABRT, g_previous_abort == SIG_ERR ? SIG_DFL : g_previous_abort);
  g_last_words = nullptr;
  g_child.store(0);
  for (auto& used : g_file_used) used.store(false);
  for (auto& used : g_folder_used) used.store(false);
  g_stop.store(nullptr);
  g_stop_signal.store(0);
  g_hung_up.store(false);
  g_repeated.store(false);
  g_ever_attached.store(false);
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
  register_path(g_files, g_wide_files, g_file_used, kMaxFiles, path);
}

void SignalGuard::forget_on_abandon(const char* path) noexcept {
  forget_path(g_files, g_file_used, kMaxFiles, path);
}

void SignalGuard::remove_folder_on_abandon(const char* path) noexcept {
  register_path(g_folders, g_wide_folders, g_folder_used, kMaxFolders, path);
}

void SignalGuard::forget_folder_on_abandon(const char* path) noexcept {
  forget_path(g_folders, g_folder_used, kMaxFolders, path);
}

void SignalGuard::kill_on_abandon(ProcessId child) noexcept {
  g_child.store(child);
}

// The console events come on threads of their own: a Hold cannot keep them from the calling thread,
// so it keeps them from ending the process while it lives.
SignalGuard::Hold::Hold() noexcept {
  const std::lock_guard lock(g_mutex);
  ++g_holds;
}

SignalGuard::Hold::~Hold() {
  {
    const std::lock_guard lock(g_mutex);
    if (kept_) g_hold_kept.store(true);
    --g_holds;
  }
  g_changed.notify_all();
}

const int* SignalGuard::stop_signals() noexcept {
  return kStopSignals;
}

const int* SignalGuard::ending_signals() noexcept {
  return kEndingSignals;
}

const int* SignalGuard::fault_signals() noexcept {
  return kFaultSignals;
}

}  // namespace glimmora::system
