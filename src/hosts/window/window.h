// The window host: the picture full screen (or in a window) on an X11 or Wayland display.
#pragma once

#include "hosts/layout.h"
#include "hosts/session.h"

namespace glimmora::hosts::window {

struct Config {
  bool windowed = false;  // a resizable window instead of full screen
  ScaleMode scale_mode = ScaleMode::Sharp;
};

// True when a window can be opened: a display server is named in the environment and answers.
bool available();

// Returns the run's exit status; throws Failure when no window can be opened.
int run(const RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::window
