#include <windows.h>

#include <atomic>

#include "hosts/gdi/descriptor.h"
#include "hosts/gdi/display.h"
#include "hosts/gdi/gdi.h"
#include "hosts/gdi/gdi_host.h"
#include "platform/clock.h"
#include "system/failure.h"
#include "system/signals.h"

namespace glimmora::hosts::gdi {
namespace {

// True when the process can show windows: its window station is the interactive one (a service's,
// or a session without a desktop, is not).
bool available() {
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// The picture is drawn pixel for pixel on the monitor's own pixels: without this a high-DPI monitor
// would get a blurred enlargement of a window the system thinks is smaller. Asked for per monitor
// where the system knows that (Windows 10 1703 on), else for the whole system; where a manifest has
// said so already, the call changes nothing.
void be_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto set_context = user32 ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                        GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                  : nullptr;
  if (set_context) {
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
  } else {
    SetProcessDPIAware();
  }
}

}  // namespace

int run(const run::RunConfig& run, const Config& config) {
  be_dpi_aware();
  system::SignalGuard signals(system::SignalGuard::Options{});

  // Closing the window ends the run as Escape does; the run's machine is made once the windows are
  // there.
  std::atomic<system::StopRequest*> stop{nullptr};
  DisplayConfig display_config;
  display_config.fullscreen = !config.windowed;
  display_config.scale_mode = config.scale_mode;
  display_config.monitor = config.monitor;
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
  if (const std::string why = display.start(); !why.empty()) {
    throw system::Failure(system::kExitUnavailable, "cannot open a window: " + why);
  }

  platform::RealClock clock;
  run::Session session(run, clock);
  platform::Machine& machine = session.machine();
  stop.store(&machine.stop_request());
  run_clock.store(&clock);
  // The window thread ends before the machine goes, however the run ends.
  struct StopDisplay {
    Display& display;
    ~StopDisplay() { display.stop(); }
  } stop_display{display};
  GdiHost host(display);
  session.add_host(host);

  const system::SignalGuard::Attachment attached = signals.attach(machine.stop_request());
  return session.run();
}

const run::HostRunner kRunner{.available = available,
                              .why_not = nullptr,
                              .run = [](const run::RunConfig& run_config, const run::Settings& settings) {
                                Config config = settings.host<Config>();
                                config.scale_mode = settings.scale_mode;
                                return run(run_config, config);
                              }};

}  // namespace glimmora::hosts::gdi
