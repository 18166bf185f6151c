#include <atomic>
#include <string>

#include "hosts/failure.h"
#include "hosts/window/display.h"
#include "hosts/window/path_choice.h"
#include "hosts/window/window.h"
#include "hosts/window/window_host.h"
#include "platform/signals.h"

namespace glimmora::hosts::window {

bool available() {
  return check_display().empty();
}

int run(const RunConfig& run, const Config& config) {
  // Decided first: finding out may start a child process, which is best done with one thread.
  const PresentPath path = choose_path();

  // Closing the window ends the run as Escape does; the run's machine is made once the display is open.
  std::atomic<platform::StopRequest*> stop{nullptr};
  DisplayConfig display_config;
  display_config.fullscreen = !config.windowed;
  display_config.scale_mode = config.scale_mode;
  display_config.path = path;
  display_config.on_close = [&stop] {
    if (platform::StopRequest* s = stop.load()) s->request();
  };
  Display display(display_config);
  // The display is opened (and the window made, not yet shown) before anything of the run starts.
  if (const std::string why = display.start(); !why.empty()) {
    throw Failure(kExitUnavailable, "cannot open a window: " + why);
  }

  platform::RealClock clock;
  Session session(run, clock);
  platform::Machine& machine = session.machine();
  stop.store(&machine.stop_request());
  // The display thread ends before the machine goes, however the run ends.
  struct StopDisplay {
    Display& display;
    ~StopDisplay() { display.stop(); }
  } stop_display{display};
  WindowHost host(display);
  session.add_host(host);

  const platform::SignalGuard signals(machine.stop_request());
  return session.run();
}

}  // namespace glimmora::hosts::window
