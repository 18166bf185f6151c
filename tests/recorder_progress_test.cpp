// The progress bar on a terminal that stopped reading (a frozen network link) does not hold the
// recording up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "hosts/recorder/progress.h"
#include "pty.h"
#include "system/bounded_write.h"

namespace glimmora::hosts::recorder {
namespace {

using testing::Pty;

TEST(ProgressBar, ATerminalThatStoppedReadingDoesNotHoldTheRecordingUp) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::FILE* terminal = ::fdopen(::dup(pty.slave), "w");
    ProgressBar bar(terminal);
    if (!bar.enabled()) ::_exit(1);
    bar.update(1, 100, 0.1);
    const int twin = system::open_nonblocking(pty.slave);
    Pty::fill(twin);
    // The bar goes on being asked to draw, ten times a second, as the recording goes on.
    for (int i = 2; i < 12; ++i) {
      bar.update(static_cast<std::uint64_t>(i), 100, 0.1 * i);
      ::usleep(110'000);
    }
    bar.clear();
    ::_exit(0);
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 400 && ended == 0; ++i) {  // 20 s
    ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) ::usleep(50'000);
  }
  if (ended != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the progress bar waited for the terminal";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The first line was drawn while the terminal still read.
  EXPECT_EQ(pty.drain().substr(0, 6), "\r  1% ");
}

}  // namespace
}  // namespace glimmora::hosts::recorder
