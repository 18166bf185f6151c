// What the Wayland compositor offers, looked at before SDL starts there.
#pragma once

#include <string>

namespace glimmora::hosts::window {

// How long the compositor has to answer the probe.
inline constexpr int kWaylandAnswerMs = 1500;

// Why SDL's Wayland driver cannot start on the Wayland display `name` (as in WAYLAND_DISPLAY), or ""
// when it can. Any failure to find out (no connection, no answer within kWaylandAnswerMs, an error,
// a closed connection) counts as "cannot": the driver is then left out, so that the X display is
// used where one is named. SDL 2 takes a seat (the compositor's input devices) for
// granted and crashes in its own start-up on a compositor that has none (a headless one): that is
// found out here, with a connection of our own, before SDL is asked.
std::string wayland_unusable(const std::string& name);

}  // namespace glimmora::hosts::window
