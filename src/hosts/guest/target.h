// Which window the guest draws into: the one asked for; else the screensaver's (XSCREENSAVER_WINDOW);
// else the virtual root a desktop may put over the root window; else the root window.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>

namespace glimmora::hosts::guest {

struct Target {
  ::Window window = 0;
  std::string name;  // for messages ("window 0x2a00003", "the root window")
};

// Finds the window into `target`; returns "" or why there is none (target.name then says what was
// looked for).
std::string find_target(::Display* display, std::optional<std::uint32_t> asked, Target& target);

}  // namespace glimmora::hosts::guest
