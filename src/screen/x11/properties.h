// Reading X window properties: a window one names, an atom in a list.
#pragma once

#include <X11/Xlib.h>

namespace glimmora::screen::x11 {

// The window that `property` of `window` names (one 32-bit item of type WINDOW), in `value`; false
// when it names none.
bool window_property(::Display* display, ::Window window, Atom property, ::Window& value);

// True when `property` of `window` (a list of 32-bit items of type ATOM) holds `atom`.
bool atom_listed(::Display* display, ::Window window, Atom property, Atom atom);

}  // namespace glimmora::screen::x11
