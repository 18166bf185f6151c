// What SDL's X11 driver does not say by itself.
#pragma once

#include <SDL.h>

namespace glimmora::hosts::window {

// The file descriptor of the X server connection that `window` belongs to, or -1 when the window is
// not on X11.
int x11_connection(SDL_Window* window);

}  // namespace glimmora::hosts::window
