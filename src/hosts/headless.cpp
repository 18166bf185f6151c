#include <csignal>

#include "hosts/hosts.h"
#include "hosts/session.h"
#include "platform/machine.h"

namespace glimmora::hosts {

namespace {

extern "C" void quit_on_signal(int /*signal*/) {
  Session::request_quit();
}

// Ctrl+C and a polite kill end the run as Escape does, so the exit message and the trace are complete.
class QuitOnSignals {
 public:
  QuitOnSignals() {
    struct sigaction action {};
    action.sa_handler = quit_on_signal;
    action.sa_flags = SA_RESTART;  // the run goes on to its end; output must not fail half-way
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~QuitOnSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace

// No picture: the program runs on the virtual clock, as fast as the processor allows, with its banner
// and exit message on standard output.
int run_headless(const app::Options& options) {
  platform::VirtualClock clock;
  Session session(options, clock);
  QuitOnSignals signals;
  return session.run();
}

}  // namespace glimmora::hosts
