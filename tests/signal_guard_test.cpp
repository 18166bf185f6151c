// One policy for the signals that end a run, whatever the host: the first asks for a stop, a second
// ends the process at once after the host's last words, every other signal that would end the process
// does so at once after them too, faults clean up and go on to what handled them before, closed pipes
// only make writes fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "system/signals.h"

namespace glimmora::system {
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

TEST(SignalGuard, AfterTheRunASignalIsNotedButTouchesNothing) {
  SignalGuard guard(SignalGuard::Options{});
  StopRequest stop;
  { const auto attached = guard.attach(stop); }
  ::raise(SIGHUP);  // after the run's machine is gone: noted, but nothing is touched
  EXPECT_FALSE(stop.requested());
  EXPECT_EQ(SignalGuard::stop_signal(), SIGHUP);
}

void someone_elses_handler(int) {}

sighandler_t handler_of(int sig) {
  struct sigaction action {};
  ::sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

TEST(SignalGuard, ItPutsBackWhatItFound) {
  // One of each kind: asks for a stop, ends the process, a fault, a real-time signal, ignored.
  for (const int sig : {SIGTERM, SIGUSR1, SIGSEGV, SIGRTMIN + 1, SIGPIPE}) {
    SCOPED_TRACE(sig);
    const sighandler_t before = handler_of(sig);
    {
      StopRequest stop;
      const SignalGuard guard(stop);
      EXPECT_NE(handler_of(sig), before);
    }
    EXPECT_EQ(handler_of(sig), before);
  }
}

TEST(SignalGuard, SignalsIgnoredOrHandledBeforeAreLeftAlone) {
  // An ignored signal does not end the process (nohup, a shell's trap), and a handler of someone
  // else's (a profiler's SIGPROF) is theirs.
  const sighandler_t usr1 = ::signal(SIGUSR1, SIG_IGN);
  const sighandler_t prof = ::signal(SIGPROF, someone_elses_handler);
  {
    StopRequest stop;
    const SignalGuard guard(stop);
    EXPECT_EQ(handler_of(SIGUSR1), SIG_IGN);
    EXPECT_EQ(handler_of(SIGPROF), someone_elses_handler);
    EXPECT_NE(handler_of(SIGUSR2), SIG_DFL);
  }
  ::signal(SIGUSR1, usr1);
  ::signal(SIGPROF, prof);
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

// What a child process said through a pipe and how it ended.
struct ChildEnd {
  std::string said;
  int status = 0;
};

// Runs `body` in a child with a guard whose last words write 'L'; `body` writes its own marks to
// `say` (a descriptor).
ChildEnd in_child(const std::function<void(int say)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    g_last_words_fd = fds[1];
    body(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  char buffer[64];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    end.said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(child, &end.status, 0);
  return end;
}

void say(int fd, const char* text) {
  [[maybe_unused]] const ssize_t n = ::write(fd, text, std::strlen(text));
}

// A scratch folder with a file and a folder of files in it, both registered to go.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/glimmora-signals-XXXXXX";
    folder = ::mkdtemp(pattern) ? pattern : "";
    file = folder + "/half-written";
    pictures = folder + "/.pictures";
    std::fclose(std::fopen(file.c_str(), "w"));
    ::mkdir(pictures.c_str(), 0700);
    for (int i = 0; i < 300; ++i) {
      std::fclose(std::fopen((pictures + "/picture-with-a-longer-name-" + std::to_string(i)).c_str(), "w"));
    }
  }
  ~Scratch() { std::system(("rm -rf '" + folder + "'").c_str()); }
  void register_all() const {
    SignalGuard::remove_on_abandon(file.c_str());
    SignalGuard::remove_folder_on_abandon(pictures.c_str());
  }
  bool emptied() const { return !exists(file) && !exists(pictures); }
  bool untouched() const { return exists(file) && exists(pictures + "/picture-with-a-longer-name-299"); }

  std::string folder, file, pictures;
};

TEST(SignalGuard, EveryOtherSignalThatEndsAProcessEndsItAtOnceAndLeavesNothing) {
  int count = 0;
  for (const int* sig = SignalGuard::ending_signals(); *sig; ++sig, ++count) {
    SCOPED_TRACE(*sig);
    const Scratch scratch;
    StopRequest stop;
    const ChildEnd end = in_child([&](int fd) {
      const SignalGuard guard(stop, {.last_words = say_last_words});
      scratch.register_all();
      ::raise(*sig);
      say(fd, stop.requested() ? "S" : "A");  // never reached
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
    EXPECT_EQ(WTERMSIG(end.status), *sig);
    EXPECT_EQ(end.said, "L") << "last words, no stop request, nothing after";
    EXPECT_TRUE(scratch.emptied());
  }
  // The usual ones and every real-time signal.
  EXPECT_GE(count, 9 + SIGRTMAX - SIGRTMIN);
  for (const int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX}) {
    bool listed = false;
    for (const int* s = SignalGuard::ending_signals(); *s; ++s) listed = listed || *s == sig;
    EXPECT_TRUE(listed) << sig;
  }
}

TEST(SignalGuard, OneThatWasIgnoredStaysIgnored) {
  const Scratch scratch;
  const ChildEnd end = in_child([&](int fd) {
    ::signal(SIGUSR1, SIG_IGN);
    StopRequest stop;
    const SignalGuard guard(stop);
    scratch.register_all();
    ::raise(SIGUSR1);
    say(fd, "A");
  });
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
  EXPECT_EQ(end.said, "A");
  EXPECT_TRUE(scratch.untouched());
}

int g_previous_fd = -1;
void previous_handler(int) {
  say(g_previous_fd, "P");
  ::_exit(3);
}

TEST(SignalGuard, AFaultCleansUpThenGoesOnToWhatHandledItBefore) {
  struct Case {
    const char* name;
    bool own_handler;  // one was installed before the guard
    std::function<void()> fault;
    int signal;
  };
  const Case cases[] = {
      {"abort(), default action", false, [] { std::abort(); }, SIGABRT},
      {"SIGBUS sent, default action", false, [] { ::raise(SIGBUS); }, SIGBUS},
      {"SIGSEGV sent, a handler before", true, [] { ::raise(SIGSEGV); }, SIGSEGV},
      // A page that may not be touched: a fault of the processor's, which no sanitizer stops first.
      {"a real fault, a handler before", true,
       [] {
         void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile char*>(page) = 1;
       },
       SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scratch scratch;
    const ChildEnd end = in_child([&](int fd) {
      g_previous_fd = fd;
      // What handled it before the guard: a handler of its own or the default (not a sanitizer's).
      ::signal(c.signal, c.own_handler ? previous_handler : SIG_DFL);
      StopRequest stop;
      const SignalGuard guard(stop, {.last_words = say_last_words});
      scratch.register_all();
      c.fault();
      say(fd, "A");
    });
    EXPECT_TRUE(scratch.emptied());
    if (c.own_handler) {
      EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 3) << end.status;
      EXPECT_EQ(end.said, "LP");
    } else {
      ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
      EXPECT_EQ(WTERMSIG(end.status), c.signal);
      EXPECT_EQ(end.said, "L");
    }
  }
}

TEST(SignalGuard, HoldKeepsSignalsWaitingUntilItGoes) {
  const Scratch scratch;
  const ChildEnd end = in_child([&](int fd) {
    StopRequest stop;
    const SignalGuard guard(stop, {.last_words = say_last_words});
    scratch.register_all();
    {
      const SignalGuard::Hold hold;
      ::raise(SIGTERM);
      ::raise(SIGUSR2);
      say(fd, stop.requested() ? "S" : "H");
      SignalGuard::forget_on_abandon(scratch.file.c_str());
      SignalGuard::forget_folder_on_abandon(scratch.pictures.c_str());
    }
    say(fd, "A");  // never reached: SIGUSR2 ends it once the hold goes
  });
  ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
  EXPECT_EQ(WTERMSIG(end.status), SIGUSR2);
  EXPECT_EQ(end.said, "HL");
  EXPECT_TRUE(scratch.untouched()) << "what was put in place during the hold stays";
}

// A stop that nothing heeds: before the run is attached (start-up blocked on a display or a pipe),
// or a run whose wait does not return. The process ends by the stop signal, after its last words and
// with its files removed, at once or once the grace is over; a hold under way is waited for.
TEST(SignalGuard, AStopThatNothingHeedsEndsTheProcessAnyway) {
  struct Case {
    const char* name;
    bool attached;
    bool hold;         // a hold begins after the signal and lasts longer than the grace
    const char* said;  // S: the stop reached the run; H: the hold ended; L: last words
  };
  const Case cases[] = {
      {"before the run is attached: at once", false, false, "L"},
      {"a run that does not end: after the grace", true, false, "SL"},
      {"a hold under way is not cut", true, true, "SHL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scratch scratch;
    const ChildEnd end = in_child([&](int fd) {
      ::alarm(20);  // a bound for the test: SIGALRM ends the child if nothing else does
      SignalGuard guard({.last_words = say_last_words, .stop_grace_ms = 100});
      StopRequest stop;
      const auto run = [&] {
        scratch.register_all();
        ::raise(SIGTERM);
        if (stop.requested()) say(fd, "S");
        if (c.hold) {
          const SignalGuard::Hold hold;
          const timespec longer_than_the_grace{0, 400'000'000};
          ::nanosleep(&longer_than_the_grace, nullptr);
          say(fd, "H");
        }
        for (;;) ::pause();  // a wait that never returns
      };
      if (c.attached) {
        const auto attached = guard.attach(stop);
        run();
      } else {
        run();
      }
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.status;
    EXPECT_EQ(WTERMSIG(end.status), SIGTERM);
    EXPECT_EQ(end.said, c.said);
    EXPECT_TRUE(scratch.emptied());
  }
}

// Every other signal whose default action ends the process still ends it, by the signal itself so
// that its parent sees which, but after the last words, with the registered files removed and the
// registered child killed. Faults (sent, or real) go on to their own action afterwards.
TEST(SignalGuard, EverySignalThatWouldEndTheProcessEndsItAfterItsLastWords) {
  struct Case {
    const char* name;
    int sig;
    void (*send)(int sig);
  };
  const auto raise_it = [](int sig) { ::raise(sig); };
  const auto kill_it = [](int sig) { ::kill(::getpid(), sig); };
  const Case cases[] = {
      {"SIGUSR1", SIGUSR1, raise_it},
      {"SIGUSR2", SIGUSR2, kill_it},
      {"SIGALRM (an alarm)", SIGALRM, [](int) { ::alarm(1); }},
      {"SIGVTALRM", SIGVTALRM, kill_it},
      {"SIGPROF", SIGPROF, kill_it},
      {"SIGIO", SIGIO, kill_it},
      {"SIGXCPU", SIGXCPU, kill_it},
      {"SIGPWR", SIGPWR, kill_it},
      {"SIGSTKFLT", SIGSTKFLT, kill_it},
      {"the first real-time signal", SIGRTMIN, kill_it},
      {"the last real-time signal", SIGRTMAX, kill_it},
      {"SIGSEGV sent", SIGSEGV, kill_it},
      {"SIGBUS sent", SIGBUS, kill_it},
      {"SIGFPE sent", SIGFPE, kill_it},
      {"SIGILL sent", SIGILL, kill_it},
      {"SIGSYS sent", SIGSYS, kill_it},
      {"SIGTRAP sent", SIGTRAP, kill_it},
      {"abort()", SIGABRT, [](int) { std::abort(); }},
      {"a write to a read-only page", SIGSEGV,
       [](int) {
         void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile char*>(page) = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char folder[] = "/tmp/glimmora-signals-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string half_written = std::string(folder) + "/half-written";
    int said_fds[2];
    int encoder_fds[2];  // open in the stand-in encoder while it lives
    ASSERT_EQ(::pipe(said_fds), 0);
    ASSERT_EQ(::pipe(encoder_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(said_fds[0]);
      ::close(encoder_fds[0]);
      const pid_t encoder = ::fork();
      if (encoder == 0) {
        ::close(said_fds[1]);
        ::sleep(30);
        ::_exit(0);
      }
      ::close(encoder_fds[1]);
      g_last_words_fd = said_fds[1];
      StopRequest stop;
      const SignalGuard guard(stop, {.last_words = say_last_words});
      std::FILE* f = std::fopen(half_written.c_str(), "w");
      if (f) std::fclose(f);
      SignalGuard::remove_on_abandon(half_written.c_str());
      SignalGuard::kill_on_abandon(encoder);
      c.send(c.sig);
      ::sleep(5);                                                       // the alarm comes meanwhile
      [[maybe_unused]] const ssize_t n = ::write(said_fds[1], "A", 1);  // still alive
      ::_exit(0);
    }
    ::close(said_fds[1]);
    ::close(encoder_fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string said;
    char buffer[16];
    ssize_t n;
    while ((n = ::read(said_fds[0], buffer, sizeof buffer)) > 0)
      said.append(buffer, static_cast<std::size_t>(n));
    ::close(said_fds[0]);
    // Under a sanitizer a fault ends in its report and an exit status instead.
    const bool fault = c.sig == SIGSEGV || c.sig == SIGBUS || c.sig == SIGFPE || c.sig == SIGILL ||
                       c.sig == SIGABRT || c.sig == SIGSYS || c.sig == SIGTRAP;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), c.sig);
    } else {
      EXPECT_TRUE(fault && WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    }
    EXPECT_EQ(said, "L") << "last words once, then nothing more";
    EXPECT_FALSE(exists(half_written)) << "a file being written is removed";
    // The encoder's end of the pipe closes when it is gone.
    pollfd p{encoder_fds[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1) << "the encoder is still running";
    ::close(encoder_fds[0]);
    ::unlink(half_written.c_str());
    ::rmdir(folder);
  }
}

}  // namespace
}  // namespace glimmora::system
