// The window host: the picture full screen (or in a window) on an X11 or Wayland display.
#include <signal.h>

#include <array>
#include <string>

#include "hosts/hosts.h"
#include "hosts/session.h"
#include "hosts/window/display.h"
#include "hosts/window/path_choice.h"
#include "hosts/window/window_host.h"
#include "platform/machine.h"

namespace glimmora::hosts {
namespace {

void quit_on_signal(int /*signal*/) {
  Session::request_quit();
}

// SIGINT, SIGTERM and SIGHUP end the run as Escape does, for as long as the guard lives.
class QuitOnSignals {
 public:
  QuitOnSignals() {
    struct sigaction action {};
    action.sa_handler = quit_on_signal;
    action.sa_flags = SA_RESTART;  // the run goes on to its end; output must not fail half-way
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~QuitOnSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
};

}  // namespace

bool display_available() {
  return window::check_display().empty();
}

int run_window(const app::Options& options) {
  // Decided first: finding out may start a child process, which is best done with one thread.
  const window::PresentPath path = window::choose_path();

  window::DisplayConfig config;
  config.fullscreen = !options.windowed;
  config.scale_mode = options.scale_mode;
  config.path = path;
  config.on_close = [] { Session::request_quit(); };
  window::Display display(config);
  // The display is opened (and the window made, not yet shown) before anything of the run starts.
  if (const std::string why = display.start(); !why.empty()) {
    throw app::Failure(app::kExitUnavailable, "cannot open a window: " + why);
  }

  platform::RealClock clock;
  Session session(options, clock);
  window::WindowHost host(display);
  session.add_host(host);

  const QuitOnSignals signals;
  const int status = session.run();
  display.stop();
  return status;
}

}  // namespace glimmora::hosts
