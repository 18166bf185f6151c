// The guest host: the picture drawn into an X window that another program gives, as a screensaver's
// display hacks are: the screensaver's own window (XSCREENSAVER_WINDOW), the preview of its settings
// (a window id), or the desktop (the virtual root or the root window). The picture keeps its 4:3
// shape, centred on black, and follows the window's size. The guest reads no keys, takes no grab,
// leaves the pointer and the screen saver alone, and ends when asked to (SIGTERM), when the window is
// destroyed or when the X server goes away (difference D37).
#pragma once

#include <cstdint>
#include <optional>

#include "picture/layout.h"
#include "run/session.h"

namespace glimmora::hosts::guest {

struct Config {
  // The window to draw into; none: the screensaver's window, else the virtual root, else the root.
  std::optional<std::uint32_t> window;
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;
  // Asked for with --root (drawing where no window is named is what a guest does anyway).
  bool root = false;
  // The banner and the exit message, which a run in another program's window leaves out
  // (difference D33).
  bool banner = false;
};

// Returns the run's exit status; throws Failure when there is no window to draw into.
int run(const run::RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::guest
