// One policy for the signals that end a run, whatever the host: the first asks for a stop, a second
// ends the process at once after the host's last words, closed pipes only make writes fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/signals.h"

namespace glimmora::platform {
namespace {

int g_last_words_fd = -1;
void say_last_words() {
  const char byte = 'L';
  [[maybe_unused]] const ssize_t n = ::write(g_last_words_fd, &byte, 1);
}

bool exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

TEST(SignalGuard, TheFirstSignalAsksForAStopAndTheProcessGoesOn) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    StopRequest stop;
    {
      const SignalGuard guard(stop);
      ::raise(sig);
      EXPECT_TRUE(stop.requested());
      EXPECT_EQ(SignalGuard::stop_signal(), sig);
      EXPECT_EQ(SignalGuard::hung_up(), sig == SIGHUP);
    }
    EXPECT_EQ(SignalGuard::stop_signal(), 0) << "the next guard starts afresh";
  }
}

TEST(SignalGuard, ClosedPipesAndFileLimitsMakeWritesFailInsteadOfEndingTheProcess) {
  StopRequest stop;
  const SignalGuard guard(stop);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  errno = 0;
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
  ::raise(SIGXFSZ);
  EXPECT_FALSE(stop.requested());
}

TEST(SignalGuard, ASignalBeforeTheRunIsAttachedIsPassedOnWhenItIs) {
  SignalGuard guard(SignalGuard::Options{});
  ::raise(SIGTERM);
  StopRequest stop;
  EXPECT_FALSE(stop.requested());
  {
    const auto attached = guard.attach(stop);
    EXPECT_TRUE(stop.requested());
  }
  stop.clear();
  ::raise(SIGHUP);  // after the run's machine is gone: noted, but nothing is touched
  EXPECT_FALSE(stop.requested());
}

TEST(SignalGuard, ItPutsBackWhatItFound) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    StopRequest stop;
    const SignalGuard guard(stop);
    struct sigaction during {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Each case in a child process, which the second signal (if any) ends.
struct Ending {
  const char* name;
  bool ignore_hangup_first;  // as nohup does
  int first;
  int second;  // 0: none
  bool ends;   // the process ends by the second signal
  bool stops;  // the first asked for a stop
};

TEST(SignalGuard, ASecondSignalEndsTheProcessAfterItsLastWords) {
  const Ending cases[] = {
      {"SIGINT twice", false, SIGINT, SIGINT, true, true},
      {"SIGTERM then SIGINT", false, SIGTERM, SIGINT, true, true},
      {"SIGQUIT twice", false, SIGQUIT, SIGQUIT, true, true},
      {"a hang-up does not count towards the second", false, SIGHUP, SIGTERM, false, true},
      {"two hang-ups", false, SIGHUP, SIGHUP, false, true},
      {"under nohup a hang-up passes unnoticed", true, SIGHUP, 0, false, false},
  };
  for (const Ending& c : cases) {
    SCOPED_TRACE(c.name);
    char folder[] = "/tmp/glimmora-signals-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string half_written = std::string(folder) + "/half-written";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      g_last_words_fd = fds[1];
      if (c.ignore_hangup_first) ::signal(SIGHUP, SIG_IGN);
      StopRequest stop;
      const SignalGuard guard(stop, {.last_words = say_last_words});
      std::FILE* f = std::fopen(half_written.c_str(), "w");
      if (f) std::fclose(f);
      SignalGuard::remove_on_abandon(half_written.c_str());
      ::raise(c.first);
      const char stopped = stop.requested() ? 'S' : 's';
      [[maybe_unused]] ssize_t n = ::write(fds[1], &stopped, 1);
      if (c.second) ::raise(c.second);
      n = ::write(fds[1], "A", 1);  // still alive
      ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string said;
    char buffer[16];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(said.substr(0, 1), c.stops ? "S" : "s");
    if (c.ends) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.second);
      EXPECT_EQ(said, "SL") << "last words, then nothing more";
      EXPECT_FALSE(exists(half_written)) << "a file being written is removed";
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(said.back(), 'A');
      EXPECT_TRUE(exists(half_written));
    }
    ::unlink(half_written.c_str());
    ::rmdir(folder);
  }
}

}  // namespace
}  // namespace glimmora::platform
