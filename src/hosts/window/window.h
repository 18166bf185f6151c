// The window host: the picture full screen (or in a window) on an X11 or Wayland display.
#pragma once

#include <cstdint>
#include <string>

#include "picture/layout.h"
#include "run/session.h"
#include "run/window_options.h"

namespace glimmora::hosts::window {

// Which monitor the picture goes to (the options are shared with the window hosts of other systems).
using Monitor = run::Monitor;

struct Config {
  bool windowed = false;  // a resizable window instead of full screen
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;
  Monitor monitor;
};

// True when a window can be opened: a display server is named in the environment and answers.
bool available();

// Why no window can be opened although a display server is named in the environment (found out by
// available(), or now), "" when one can or none is named.
std::string why_unavailable();

// Returns the run's exit status; throws Failure when no window can be opened.
int run(const run::RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::window
