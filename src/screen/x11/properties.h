// Reading X window properties.
#pragma once

#include <X11/Xlib.h>

namespace glimmora::screen::x11 {

// The window that `property` of `window` names (one 32-bit item of type WINDOW), in `value`; false
// when it names none.
bool window_property(::Display* display, ::Window window, Atom property, ::Window& value);

}  // namespace glimmora::screen::x11
