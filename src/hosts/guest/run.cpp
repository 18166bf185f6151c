#include <atomic>
#include <memory>
#include <string>

#include "hosts/guest/descriptor.h"
#include "hosts/guest/guest.h"
#include "hosts/guest/x_guest.h"
#include "screen/screen_host.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::hosts::guest {

int run(const run::RunConfig& run, const Config& config) {
  // The window destroyed or the X server gone ends the run as Escape does; the run's machine is made
  // once the window is found (difference D18).
  // Signals are caught from the start: xscreensaver may ask the run to end (SIGTERM) while the window
  // is still being found. They reach the run once its machine is there.
  system::SignalGuard signals(system::SignalGuard::Options{});
  std::atomic<system::StopRequest*> stop{nullptr};
  XGuestConfig guest_config;
  guest_config.window = config.window;
  guest_config.scale_mode = config.scale_mode;
  guest_config.on_end = [&stop] {
    if (system::StopRequest* s = stop.load()) s->request();
  };
  const auto guest = std::make_shared<XGuest>(guest_config);
  if (const std::string why = guest->start(); !why.empty()) {
    const std::string target = guest->target_name().empty() ? "a window" : guest->target_name();
    throw system::Failure(system::kExitUnavailable, "cannot draw into " + target + ": " + why);
  }

  platform::RealClock clock;
  run::Session session(run, clock);
  platform::Machine& machine = session.machine();
  stop.store(&machine.stop_request());
  if (guest->ended()) machine.request_stop();  // gone before the machine was there to hear of it
  // The drawing thread ends before the machine goes, however the run ends.
  struct StopGuest {
    XGuest& guest;
    ~StopGuest() { guest.stop(); }
  } stop_guest{*guest};
  screen::ScreenHost host(*guest);
  session.add_host(host);

  const system::SignalGuard::Attachment attached = signals.attach(machine.stop_request());
  const int status = session.run();
  guest->stop();
  if (const std::string why = guest->failure(); !why.empty()) {
    throw system::Failure(system::kExitUnavailable, "cannot draw into " + guest->target_name() + ": " + why);
  }
  // Ended by the screensaver (SIGTERM, the window destroyed, the X server gone), the run did what it
  // was asked: a screensaver logs any other status as a failure. A run that ended itself (--frames)
  // keeps the program's status (difference D33).
  return machine.stop_requested() ? 0 : status;
}

const run::HostRunner kRunner{.run = [](const run::RunConfig& run_config, const run::Settings& settings) {
  Config config = settings.host<Config>();
  config.scale_mode = settings.scale_mode;
  return run(run_config, config);
}};

}  // namespace glimmora::hosts::guest
