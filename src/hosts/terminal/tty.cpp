#include "hosts/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "system/bounded_write.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::hosts::term {
namespace {

constexpr const char* kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m";
// Ends a synchronized update that may have been cut short, resets the colours, turns line wrapping
// and the cursor back on and returns to the main screen (and its cursor position).
constexpr const char* kLeave = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Everything the signal handlers need, in plain static storage.
struct Shared {
  volatile std::sig_atomic_t active = 0;      // a Tty holds the terminal
  volatile std::sig_atomic_t in_picture = 0;  // the picture screen is up
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t stopped = 0;
  volatile std::sig_atomic_t resumed = 0;
  volatile std::sig_atomic_t hung_up = 0;
  volatile std::sig_atomic_t stuck = 0;  // a write gave up waiting: the terminal is not reading
  int mode_fd = -1;                      // the terminal whose modes are changed
  int out_fd = -1;                       // where everything goes: a descriptor that never blocks
  int flags_fd = -1;                     // a descriptor whose status flags must be put back, or -1
  int saved_flags = 0;
  termios original{};
  termios raw{};
};
Shared g;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction g_previous[NSIG];

// How long the screen changes and the console's text wait for a terminal that does not take them:
// a second without progress. Once the terminal has stalled like this (a frozen network link, a
// terminal window nobody draws), later writes do not wait at all, so that leaving the picture,
// the exit message and giving the terminal back take that second once, not each.
constexpr system::WriteBounds kPatient{.stall_ms = 1000, .total_ms = 4000};
constexpr system::WriteBounds kNoWait{.stall_ms = 0, .total_ms = 0};

// Writes all of `text` or gives up. Async-signal-safe.
bool write_bounded(const char* text, std::size_t size) {
  if (g.out_fd < 0) return false;
  const bool all = system::write_within(g.out_fd, text, size, g.stuck ? kNoWait : kPatient) == size;
  if (!all) g.stuck = 1;
  return all;
}

bool write_bounded(const char* text) {
  return write_bounded(text, std::strlen(text));
}

// Leaves the picture screen. When the terminal has no room for it, what it has not yet taken of the
// picture is dropped: that would never be seen, and on a terminal that stopped reading (a frozen
// network link) it would leave no room for the way back; this way the way back (and the exit
// message) is waiting there when the link comes back. A sequence cut short by that is ended by the
// escape that begins the way back. Async-signal-safe.
void leave_screen() {
  const std::size_t size = std::strlen(kLeave);
  if (g.out_fd < 0 || system::write_within(g.out_fd, kLeave, size, kNoWait) == size) return;
  ::tcflush(g.out_fd, TCOFLUSH);
  write_bounded(kLeave, size);
}

// Gives the terminal back. Async-signal-safe: only write, poll, fcntl and tcsetattr.
void give_back() {
  const int saved_errno = errno;
  if (g.in_picture) {
    g.in_picture = 0;
    leave_screen();
  }
  if (g.flags_fd >= 0) ::fcntl(g.flags_fd, F_SETFL, g.saved_flags);
  ::tcsetattr(g.mode_fd, TCSANOW, &g.original);
  errno = saved_errno;
}

void reraise_with_previous(int sig) {
  ::sigaction(sig, &g_previous[sig], nullptr);
  ::raise(sig);  // delivered once this handler returns (a fault happens again and reaches it)
}

void on_fatal(int sig) {
  if (g.active) {
    g.active = 0;
    give_back();
  }
  reraise_with_previous(sig);
}

void on_resize(int) {
  g.resized = 1;
}

// Ctrl+Z: the terminal is given back and the whole job stops (difference D20).
void on_stop(int) {
  const int saved_errno = errno;
  if (g.active) {
    const bool picture = g.in_picture != 0;
    give_back();
    g.stopped = picture ? 2 : 1;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &dfl, nullptr);
  // The whole process group stops, as with the terminal's own Ctrl+Z: a shell script that started
  // this program stops with it, so that the shell above gets the terminal back. This process stops
  // once the handler returns; SIGCONT (fg) continues them all.
  ::kill(0, SIGTSTP);
  errno = saved_errno;
}

void install(int sig, void (*handler)(int));

void on_continue(int) {
  install(SIGTSTP, on_stop);
  if (g.stopped) g.resumed = g.stopped;
  g.stopped = 0;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

void at_exit() {
  if (g.active) {
    g.active = 0;
    give_back();
  }
}

// The terminal went away: a read or write found it gone, or SIGHUP came.
bool terminal_gone() {
  return g.hung_up != 0 || system::SignalGuard::hung_up();
}

std::int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

const char* Tty::enter_sequence() {
  return kEnter;
}
const char* Tty::leave_sequence() {
  return kLeave;
}

void Tty::give_back_now() {
  if (g.active) {
    g.active = 0;
    give_back();
  }
}

Tty::Tty(int input_fd, int output_fd) : output_fd_(output_fd) {
  if (g.active)
    throw system::Failure(system::kExitSoftware, "the terminal is already in use by this process");
  if (!::isatty(output_fd)) {
    throw system::Failure(system::kExitUnavailable,
                          "standard output is not a terminal; --terminal draws in a terminal");
  }
  if (::isatty(input_fd)) {
    input_fd_ = input_fd;
  } else {
    // Keys come from the terminal even when standard input is redirected. Not blocking, not even to
    // open it (a serial line without carrier would wait for one).
    input_fd_ = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    own_input_fd_ = input_fd_ >= 0;
  }
  const int mode_fd = input_fd_ >= 0 && ::isatty(input_fd_) ? input_fd_ : output_fd;
  termios original{};
  if (::tcgetattr(mode_fd, &original) != 0) {
    if (own_input_fd_) ::close(input_fd_);
    throw system::Failure(system::kExitUnavailable,
                          std::string("cannot read the terminal's settings: ") + std::strerror(errno));
  }

  // A second descriptor for the same terminal that never blocks, so that the picture can be dropped
  // when the terminal is slow, and nothing waits for ever on a terminal that stopped reading, without
  // touching the flags of the descriptor the shell shares.
  nonblocking_fd_ = system::open_nonblocking(output_fd);
  g.flags_fd = -1;
  if (nonblocking_fd_ < 0) {
    g.saved_flags = ::fcntl(output_fd, F_GETFL);
    ::fcntl(output_fd, F_SETFL, g.saved_flags | O_NONBLOCK);
    g.flags_fd = output_fd;
    nonblocking_fd_ = output_fd;
  }

  g.mode_fd = mode_fd;
  g.out_fd = nonblocking_fd_;
  g.original = original;
  g.raw = original;
  // Keys as they are typed, without echo, without signals from the keyboard (Ctrl+C is read as a
  // key) and without flow control. Output processing is left alone.
  g.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  g.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g.raw.c_cflag |= CS8;
  g.raw.c_cc[VMIN] = 0;
  g.raw.c_cc[VTIME] = 0;
  g.resized = 0;
  g.stopped = 0;
  g.resumed = 0;
  g.hung_up = 0;
  g.stuck = 0;
  g.in_picture = 0;

  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(at_exit);
    at_exit_registered = true;
  }
  for (int sig : kFatalSignals) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    struct sigaction action {};
    action.sa_handler = on_fatal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(sig, &action, nullptr);
  }
  for (int sig : kOtherSignals) ::sigaction(sig, nullptr, &g_previous[sig]);
  install(SIGWINCH, on_resize);
  if (g_previous[SIGTSTP].sa_handler != SIG_IGN) install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);

  g.active = 1;
  ::tcsetattr(mode_fd, TCSANOW, &g.raw);
}

Tty::~Tty() {
  restore();
}

void Tty::restore() {
  if (restored_) return;
  restored_ = true;
  // Signals first, so no handler runs halfway through.
  for (int sig : kFatalSignals) ::sigaction(sig, &g_previous[sig], nullptr);
  for (int sig : kOtherSignals) ::sigaction(sig, &g_previous[sig], nullptr);
  if (g.active) {
    g.active = 0;
    if (g.in_picture) {
      g.in_picture = 0;
      leave_screen();
    }
    if (g.flags_fd >= 0) ::fcntl(g.flags_fd, F_SETFL, g.saved_flags);
    // Input typed but not read (the rest of a key's sequence, say) is dropped with the raw mode;
    // without waiting for the output to drain, which a terminal that stopped reading never does.
    ::tcflush(g.mode_fd, TCIFLUSH);
    ::tcsetattr(g.mode_fd, TCSANOW, &g.original);
  }
  g.flags_fd = -1;
  g.out_fd = -1;
  if (nonblocking_fd_ >= 0 && nonblocking_fd_ != output_fd_) ::close(nonblocking_fd_);
  nonblocking_fd_ = -1;
  if (own_input_fd_) ::close(input_fd_);
  input_fd_ = -1;
  own_input_fd_ = false;
}

std::size_t Tty::read_input(std::uint8_t* buffer, std::size_t size) {
  if (input_fd_ < 0 || terminal_gone()) return 0;
  pollfd p{input_fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    if (!(p.revents & POLLIN)) {
      g.hung_up = 1;
      return 0;
    }
  }
  for (;;) {
    const ssize_t n = ::read(input_fd_, buffer, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    // End of input on a terminal that said it had some, or an error: the terminal is gone.
    g.hung_up = 1;
    return 0;
  }
}

std::size_t Tty::write_some(const char* data, std::size_t size) {
  // After a stop the terminal is the shell's until the picture screen is entered again.
  if (terminal_gone() || g.stopped || g.resumed || nonblocking_fd_ < 0) return 0;
  for (;;) {
    const ssize_t n = ::write(nonblocking_fd_, data, size);
    if (n > 0) g.stuck = 0;  // it reads again
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) g.hung_up = 1;
    return 0;
  }
}

void Tty::enter_picture() {
  if (!g.active || terminal_gone()) return;
  g.in_picture = 1;  // even if the terminal took only part of it: leaving is always tried
  write_bounded(kEnter);
}

void Tty::leave_picture() {
  if (!g.active || !g.in_picture) return;
  g.in_picture = 0;
  // Also after a hang-up: the terminal may still be there (SIGHUP sent by someone), and if it is
  // not, the write fails at once.
  leave_screen();
}

bool Tty::write_text(std::string_view text) {
  return write_bounded(text.data(), text.size());
}

TerminalSize Tty::size() {
  winsize ws{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return {ws.ws_col, ws.ws_row};
  }
  TerminalSize s{80, 24};
  if (const char* c = std::getenv("COLUMNS"); c && std::atoi(c) > 0) s.columns = std::atoi(c);
  if (const char* r = std::getenv("LINES"); r && std::atoi(r) > 0) s.rows = std::atoi(r);
  return s;
}

bool Tty::take_resized() {
  if (!g.resized) return false;
  g.resized = 0;
  return true;
}

bool Tty::take_resumed() {
  if (g.stopped) {
    // The handler gave the terminal back, but the process did not stop: a process group without a
    // shell above it (orphaned) does not stop for SIGTSTP. Take the terminal again all the same.
    g.resumed = g.stopped;
    g.stopped = 0;
  }
  if (!g.resumed) return false;
  g.resumed = 0;
  if (g.flags_fd >= 0) ::fcntl(g.flags_fd, F_SETFL, g.saved_flags | O_NONBLOCK);
  if (g.active) ::tcsetattr(g.mode_fd, TCSANOW, &g.raw);
  g.resized = 1;  // the size may have changed while stopped
  return true;
}

void Tty::suspend() {
  // The same as a SIGTSTP from the keyboard (which raw mode turns off): the handler gives the terminal
  // back and stops; an ignored SIGTSTP (no job control) does nothing.
  if (g_previous[SIGTSTP].sa_handler != SIG_IGN) ::raise(SIGTSTP);
}

bool Tty::hung_up() {
  return terminal_gone();
}

std::int64_t Tty::now_ms() {
  return monotonic_ms();
}

}  // namespace glimmora::hosts::term
