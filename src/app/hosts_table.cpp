#include "app/hosts_table.h"

#include <string>

#include "hosts/headless/headless.h"
#include "hosts/report/report.h"
#include "run/trace.h"
#ifdef GLIMMORA_HAVE_EXPORT
#include "hosts/export/export.h"
#endif
#ifdef GLIMMORA_HAVE_WINDOW
#include "hosts/window/window.h"
#endif
#ifdef GLIMMORA_HAVE_GUEST
#include "hosts/guest/guest.h"
#endif
#ifdef GLIMMORA_HAVE_TERMINAL
#include "hosts/terminal/terminal.h"
#endif
#ifdef GLIMMORA_HAVE_RECORDER
#include "hosts/recorder/recorder.h"
#endif

namespace glimmora::app {

namespace {

bool never() {
  return false;
}

int run_headless(const Options& o) {
  return hosts::headless::run(run_config(o));
}

int run_report(const Options& o) {
  return hosts::report::run(run_config(o), {.seconds = o.seconds, .json = o.json});
}

#ifdef GLIMMORA_HAVE_EXPORT
int run_export(const Options& o) {
  return hosts::scene_export::run({.scene = o.export_scene, .file = o.export_file});
}
#endif

#ifdef GLIMMORA_HAVE_WINDOW
int run_window(const Options& o) {
  hosts::window::Monitor monitor;
  if (o.all_monitors) {
    monitor.kind = hosts::window::Monitor::Kind::All;
  } else if (o.monitor) {
    monitor.kind = hosts::window::Monitor::Kind::Number;
    monitor.number = *o.monitor;
  }
  return hosts::window::run(run_config(o),
                            {.windowed = o.windowed, .scale_mode = o.scale_mode, .monitor = monitor});
}
#endif

#ifdef GLIMMORA_HAVE_GUEST
int run_guest(const Options& o) {
  return hosts::guest::run(run_config(o), {.window = o.window_id, .scale_mode = o.scale_mode});
}
#endif

#ifdef GLIMMORA_HAVE_TERMINAL
int run_terminal(const Options& o) {
  hosts::term::Config config;
  switch (o.colors) {
    case Colors::Auto:
      config.colours = hosts::term::Colours::Auto;
      break;
    case Colors::TrueColor:
      config.colours = hosts::term::Colours::TrueColour;
      break;
    case Colors::Palette256:
      config.colours = hosts::term::Colours::Palette256;
      break;
  }
  return hosts::term::run(run_config(o), config);
}
#endif

#ifdef GLIMMORA_HAVE_RECORDER
int run_record(const Options& o) {
  return hosts::recorder::run(run_config(o), {.file = o.record_file,
                                              .seconds = o.seconds,
                                              .start = o.start,
                                              .fps = o.fps,
                                              .size = o.size,
                                              .scale = o.scale,
                                              .force = o.force,
                                              .quiet = o.quiet});
}
#endif

// In the order the automatic choice tries them: a window where there is a display, the terminal
// where standard output is one. The others run only when asked for.
constexpr HostEntry kHosts[] = {
#ifdef GLIMMORA_HAVE_WINDOW
    {"window", Mode::Window, hosts::window::available, run_window, hosts::window::why_unavailable},
#endif
#ifdef GLIMMORA_HAVE_TERMINAL
    {"terminal", Mode::Terminal, hosts::term::available, run_terminal},
#endif
    {"headless", Mode::Headless, never, run_headless},
    {"flash report", Mode::FlashReport, never, run_report},
#ifdef GLIMMORA_HAVE_GUEST
    {"guest", Mode::Guest, never, run_guest},
#endif
#ifdef GLIMMORA_HAVE_RECORDER
    {"recorder", Mode::Record, never, run_record},
#endif
#ifdef GLIMMORA_HAVE_EXPORT
    {"export", Mode::ExportScene, never, run_export},
#endif
};

// What a mode needs, for the message when this build lacks it.
const char* missing(Mode mode) {
  switch (mode) {
    case Mode::Window:
      return "the window (SDL2)";
    case Mode::Terminal:
      return "the terminal display";
    case Mode::Record:
      return "recording (libpng, giflib)";
    case Mode::Guest:
      return "drawing into another program's window (Xlib)";
    case Mode::ExportScene:
      return "scene export (libpng)";
    default:
      return "that kind of run";
  }
}

}  // namespace

std::span<const HostEntry> host_table() {
  return kHosts;
}

int run_host(const Options& options) {
  // Refused before any host starts (opens a window, takes over the terminal).
  if (!options.trace.empty()) run::check_trace(options.trace, options.force);
  for (const HostEntry& host : kHosts) {
    if (options.mode == host.mode || (options.mode == Mode::Auto && host.available()))
      return host.run(options);
  }
  if (options.mode != Mode::Auto) {
    throw Failure(kExitUnavailable, std::string("this glimmora was built without ") + missing(options.mode));
  }
  std::string why;
  for (const HostEntry& host : kHosts) {
    if (host.why_not && why.empty()) why = host.why_not();
  }
  const std::string nothing = why.empty() ? "no display and no terminal to show the picture on"
                                          : "cannot open a window (" + why + ") and there is no terminal";
  throw Failure(kExitUnavailable,
                nothing +
                    ". To see it, start it on a desktop (from its menu or a terminal window there), or in "
                    "a terminal (over SSH too), where it draws with coloured characters; or record it to "
                    "a file to watch anywhere: glimmora --record glimmora.mp4 --seconds 20");
}

}  // namespace glimmora::app
