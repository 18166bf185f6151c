// The window host of the Windows build: the picture full screen (or in a window) drawn with GDI.
#pragma once

#include "picture/layout.h"
#include "run/session.h"
#include "run/window_options.h"

namespace glimmora::hosts::gdi {

struct Config {
  bool windowed = false;  // a resizable window instead of full screen
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;
  run::Monitor monitor;
};

// Returns the run's exit status; throws Failure when no window can be opened.
int run(const run::RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::gdi
