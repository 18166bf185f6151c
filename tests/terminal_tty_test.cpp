#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "hosts/terminal/tty.h"
#include "platform/signals.h"

namespace glimmora::hosts::term {
namespace {

// A pseudo-terminal: the test plays the terminal on the master side, the Tty gets the slave.
class Pty {
 public:
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ::ioctl(slave, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  bool ok() const { return master >= 0 && slave >= 0; }
  // Everything the program side wrote so far.
  std::string drain() {
    std::string out;
    char buffer[65536];
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) break;
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  termios modes() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  int master = -1;
  int slave = -1;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(TerminalTty, RawWhileHeldAndExactlyAsBeforeAfterwards) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const termios before = pty.modes();
  {
    Tty tty(pty.slave, pty.slave);
    const termios raw = pty.modes();
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ISIG);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);  // output processing untouched
    EXPECT_EQ(tty.size(), (TerminalSize{100, 30}));
    tty.enter_picture();
    EXPECT_EQ(pty.drain(), Tty::enter_sequence());
    // Keys typed on the terminal arrive as they are, without waiting for a line.
    ASSERT_EQ(::write(pty.master, "\x1b[A", 3), 3);
    std::uint8_t buffer[16];
    std::size_t n = 0;
    for (int tries = 0; tries < 100 && n == 0; ++tries) {
      n = tty.read_input(buffer, sizeof buffer);
      if (n == 0) ::usleep(1000);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "\x1b[A");
    EXPECT_EQ(pty.drain(), "");  // no echo
  }
  EXPECT_TRUE(same_modes(pty.modes(), before));
  EXPECT_EQ(pty.drain(), Tty::leave_sequence());
}

TEST(TerminalTty, WritesNeverBlock) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Tty tty(pty.slave, pty.slave);
  const std::string block(65536, 'x');
  std::size_t taken = 0;
  int refused = 0;
  for (int i = 0; i < 64 && refused == 0; ++i) {
    const std::size_t n = tty.write_some(block.data(), block.size());
    taken += n;
    if (n < block.size()) ++refused;
  }
  // Nobody reads the terminal: it fills up and the writes come back short instead of waiting.
  EXPECT_EQ(refused, 1);
  EXPECT_LT(taken, 64u * block.size());
  EXPECT_FALSE(tty.hung_up());
}

TEST(TerminalTty, SignalsAskTheRunToEndAndResizesAreNoted) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  platform::StopRequest stop;
  platform::SignalGuard guard(stop, {.last_words = Tty::give_back_now});
  Tty tty(pty.slave, pty.slave);
  EXPECT_FALSE(tty.take_resized());
  ::raise(SIGWINCH);
  EXPECT_TRUE(tty.take_resized());
  EXPECT_FALSE(tty.take_resized());
  EXPECT_FALSE(tty.hung_up());
  ::raise(SIGHUP);
  EXPECT_TRUE(stop.requested());
  EXPECT_TRUE(tty.hung_up());
  stop.clear();
  ::raise(SIGINT);  // the first of these only asks: the hang-up did not count
  EXPECT_TRUE(stop.requested());
}

TEST(TerminalTty, AClosedTerminalIsNoticed) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Tty tty(pty.slave, pty.slave);
  ::close(pty.master);
  pty.master = -1;
  std::uint8_t buffer[16];
  EXPECT_EQ(tty.read_input(buffer, sizeof buffer), 0u);
  EXPECT_TRUE(tty.hung_up());
}

TEST(TerminalTty, RefusesOutputThatIsNotATerminal) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  try {
    Tty tty(pipe_fds[0], pipe_fds[1]);
    ADD_FAILURE() << "a pipe was taken for a terminal";
  } catch (const app::Failure& failure) {
    EXPECT_EQ(failure.exit_code(), app::kExitUnavailable);
    EXPECT_NE(std::string(failure.what()).find("not a terminal"), std::string::npos);
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// Every way out of a process that holds the terminal gives it back: a crash, abort(), exit(), and a
// second SIGTERM (the first one only asks the run to end).
TEST(TerminalTty, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    void (*end)();
  };
  const Case cases[] = {
      {"segmentation fault", [] { ::raise(SIGSEGV); }},
      {"abort", [] { std::abort(); }},
      {"exit", [] { std::exit(3); }},
      {"SIGTERM twice",
       [] {
         ::raise(SIGTERM);
         ::raise(SIGTERM);
       }},
      {"SIGINT twice",
       [] {
         ::raise(SIGINT);
         ::raise(SIGINT);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const termios before = pty.modes();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::StopRequest stop;
      platform::SignalGuard guard(stop, {.last_words = Tty::give_back_now});
      Tty tty(pty.slave, pty.slave);
      tty.enter_picture();
      (void)tty.write_some("\x1b[38;2;1", 8);  // cut off in the middle of a colour code
      c.end();
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
    const std::string out = pty.drain();
    EXPECT_EQ(out.substr(0, std::string(Tty::enter_sequence()).size()), Tty::enter_sequence());
    EXPECT_NE(out.find(Tty::leave_sequence()), std::string::npos) << out;
    EXPECT_TRUE(same_modes(pty.modes(), before));
  }
}

}  // namespace
}  // namespace glimmora::hosts::term
