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
#include "pty.h"
#include "system/bounded_write.h"
#include "system/signals.h"

namespace glimmora::hosts::term {
namespace {

using testing::Pty;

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
  system::StopRequest stop;
  system::SignalGuard guard(stop, {.last_words = Tty::give_back_now});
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
      system::StopRequest stop;
      system::SignalGuard guard(stop, {.last_words = Tty::give_back_now});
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

// Runs `body` in a child process; its exit status, or -1 when it had not ended within `seconds` (it is
// then killed).
int in_child_within(int seconds, int (*body)(Pty&), Pty& pty) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body(pty));
  int status = 0;
  for (int waited = 0; waited < seconds * 20; ++waited) {
    if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    ::usleep(50'000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

// A terminal that stopped reading (a frozen network link) holds nothing up. Leaving the picture
// drops what the terminal has not taken of it, so that the way back and the exit message are waiting
// there when the link comes back; when even they find no room, every write gives up after a bounded
// wait, and the terminal's modes come back all the same.
TEST(TerminalTty, ATerminalThatStoppedReadingHoldsNothingUp) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const termios before = pty.modes();
  const int status = in_child_within(
      10,
      [](Pty& terminal) {
        Tty tty(terminal.slave, terminal.slave);
        // While the terminal reads, the console's text goes out whole.
        if (!tty.write_text("banner\n") || terminal.drain() != "banner\r\n") return 1;
        tty.enter_picture();
        // Until it takes nothing more, even after a moment to pass on what it holds.
        const std::string picture(65536, 'p');
        for (std::size_t taken = 1; taken > 0; ::usleep(200'000)) {
          taken = 0;
          while (const std::size_t n = tty.write_some(picture.data(), picture.size())) taken += n;
        }
        tty.leave_picture();
        if (!tty.write_text("Glimmora version\n")) return 2;
        // What the terminal reads once the link comes back: the end of the picture it had taken,
        // then the way back and the message.
        const std::string out = terminal.drain();
        const std::size_t way_back = out.find(Tty::leave_sequence());
        if (way_back == std::string::npos ||
            out.find("Glimmora version\r\n", way_back) == std::string::npos) {
          return 4;
        }
        // Full again, with text of the program's own: now nothing more can go.
        Pty::fill(system::open_nonblocking(terminal.slave));
        if (tty.write_text("www\n")) return 3;
        tty.enter_picture();
        tty.restore();
        return 0;
      },
      pty);
  EXPECT_EQ(status, 0) << (status == -1 ? "still waiting for the terminal after 10 s" : "");
  EXPECT_TRUE(same_modes(pty.modes(), before));
}

// Ctrl+Z stops the whole process group, as the terminal's own Ctrl+Z does, so that a shell script
// that started the program stops with it and the shell above gets the terminal back; SIGCONT
// continues them all, and the terminal is taken again.
TEST(TerminalTty, SuspendStopsTheWholeProcessGroup) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const termios before = pty.modes();
  const pid_t script = ::fork();
  ASSERT_GE(script, 0);
  if (script == 0) {
    ::setpgid(0, 0);  // a job of its own, as a shell with job control starts it
    const pid_t program = ::fork();
    if (program == 0) {
      Tty tty(pty.slave, pty.slave);
      tty.enter_picture();
      tty.suspend();  // returns once continued
      ::_exit(tty.take_resumed() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  int status = 0;
  pid_t seen = 0;
  for (int i = 0; i < 200 && seen == 0; ++i) {
    seen = ::waitpid(script, &status, WNOHANG | WUNTRACED);
    if (seen == 0) ::usleep(50'000);
  }
  if (seen != script || !WIFSTOPPED(status)) {
    ::kill(-script, SIGKILL);
    ::waitpid(script, &status, 0);
    FAIL() << "the script that started the program did not stop";
  }
  // While stopped, the terminal is the shell's.
  EXPECT_NE(pty.drain().find(Tty::leave_sequence()), std::string::npos);
  EXPECT_TRUE(same_modes(pty.modes(), before));
  ::kill(-script, SIGCONT);
  ASSERT_EQ(::waitpid(script, &status, 0), script);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Where nothing can stop (a process group with no shell above it, which the system does not stop
// for SIGTSTP), Ctrl+Z gives the terminal back and takes it again at once: the picture is never
// drawn on the shell's screen.
TEST(TerminalTty, ASuspendThatCannotStopTakesTheTerminalBack) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const int status = in_child_within(
      10,
      [](Pty& terminal) {
        if (::setsid() < 0) return 1;  // alone in a new session: nothing above to come back to
        Tty tty(terminal.slave, terminal.slave);
        tty.enter_picture();
        tty.suspend();
        if (tty.write_some("x", 1) != 0) return 2;  // the terminal is not the program's now
        if (!tty.take_resumed()) return 3;
        termios raw{};
        ::tcgetattr(terminal.slave, &raw);
        if (raw.c_lflag & ICANON) return 4;
        return tty.write_some("x", 1) == 1 ? 0 : 5;
      },
      pty);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace glimmora::hosts::term
