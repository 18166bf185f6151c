// A pseudo-terminal for tests: the test plays the terminal on the master side, the code under test
// gets the slave.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace glimmora::testing {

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
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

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
  // Fills the terminal's output buffer through `fd` (which must not block), as a program does that
  // writes to a terminal nobody reads any more.
  // Until it takes nothing more, even after a moment to pass on what it holds.
  static void fill(int fd) {
    const std::string block(4096, 'x');
    for (bool took = true; took; ::usleep(200'000)) {
      took = false;
      while (::write(fd, block.data(), block.size()) > 0) took = true;
    }
  }
  termios modes() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  int master = -1;
  int slave = -1;
};

}  // namespace glimmora::testing
