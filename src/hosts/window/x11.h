// What SDL's X11 driver does not say by itself.
#pragma once

#include <SDL.h>

namespace glimmora::hosts::window {

// The file descriptor of the X server connection that `window` belongs to, or -1 when the window is
// not on X11.
int x11_connection(SDL_Window* window);

// Makes X errors about windows that no longer exist harmless. SDL asks about the window manager's
// frame around our window (to learn where the window is); the window manager may destroy that frame
// at any moment, when the window is withdrawn or goes full screen, and Xlib's default handling of the
// error ends the process. Other errors are handled as before. Call after SDL's video is up.
void tolerate_vanished_windows();

}  // namespace glimmora::hosts::window
