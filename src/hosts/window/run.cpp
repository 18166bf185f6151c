#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "hosts/window/descriptor.h"
#include "hosts/window/display.h"
#include "hosts/window/path_choice.h"
#include "hosts/window/video_driver.h"
#include "hosts/window/window.h"
#include "hosts/window/window_host.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::hosts::window {

namespace {

// What the last look at the display found ("" for a window that opens); none before the first.
std::optional<std::string>& last_check() {
  static std::optional<std::string> why;
  return why;
}

}  // namespace

bool available() {
  last_check() = check_display();
  return last_check()->empty();
}

std::string why_unavailable() {
  bool named = false;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    named = named || (value && *value);
  }
  if (!named) return "";
  if (!last_check()) last_check() = check_display();
  return *last_check();
}

int run(const run::RunConfig& run, const Config& config) {
  // On Wayland a desktop finds the window's menu entry, name and icon by its app id, which is the
  // entry's file name; SDL takes it from here (the executable's name otherwise). Set while there is
  // one thread; a value already given is kept.
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", "org.glimmora.Glimmora", 0);
  // Decided first: finding out may start a child process, which is best done with one thread.
  const PresentPath path = choose_path();

  // Signals are caught from the start (opening the display takes a while); they reach the run once its
  // machine is there.
  system::SignalGuard signals(system::SignalGuard::Options{});

  // Closing the window ends the run as Escape does, and so does losing the window or the display
  // server under the run; the run's machine is made once the display is open (difference D18).
  std::atomic<system::StopRequest*> stop{nullptr};
  DisplayConfig display_config;
  display_config.fullscreen = !config.windowed;
  display_config.scale_mode = config.scale_mode;
  display_config.monitor = config.monitor;
  display_config.path = path;
  display_config.hints = true;
  display_config.on_close = [&stop] {
    if (system::StopRequest* s = stop.load()) s->request();
  };
  // Space pauses and resumes the run; any other key or a click resumes it.
  std::atomic<platform::RealClock*> run_clock{nullptr};
  display_config.on_pause_key = [&run_clock] {
    if (platform::RealClock* c = run_clock.load()) c->toggle_paused();
  };
  display_config.on_input = [&run_clock] {
    if (platform::RealClock* c = run_clock.load()) c->set_paused(false);
  };
  Display display(display_config);
  // The display is opened (and the window made, not yet shown) before anything of the run starts.
  if (const std::string why = display.start(); !why.empty()) {
    throw system::Failure(system::kExitUnavailable, "cannot open a window: " + why);
  }

  platform::RealClock clock;
  run::Session session(run, clock);
  platform::Machine& machine = session.machine();
  stop.store(&machine.stop_request());
  run_clock.store(&clock);
  // The display thread ends before the machine goes, however the run ends.
  struct StopDisplay {
    Display& display;
    ~StopDisplay() { display.stop(); }
  } stop_display{display};
  WindowHost host(display);
  session.add_host(host);

  const system::SignalGuard::Attachment attached = signals.attach(machine.stop_request());
  return session.run();
}

const run::HostRunner kRunner{.available = available,
                              .why_not = why_unavailable,
                              .run = [](const run::RunConfig& run_config, const run::Settings& settings) {
                                Config config = settings.host<Config>();
                                config.scale_mode = settings.scale_mode;
                                return run(run_config, config);
                              }};

}  // namespace glimmora::hosts::window
