// Which of SDL's video drivers the window is shown through, and opening it.
#pragma once

#include <string>

namespace glimmora::hosts::window {

// The SDL video drivers to try: those asked for by name in SDL_VIDEODRIVER, or those of the display
// servers named in the environment (x11 for DISPLAY, wayland for WAYLAND_DISPLAY); "" for none. A
// Wayland compositor that SDL cannot start on is left out, and `refused` (when given) says which one
// and why.
std::string video_drivers(std::string* refused = nullptr);

// Opens SDL's video on this thread with the drivers above; "" or why not. A driver that shows nothing
// is never taken in silence.
std::string open_video();

// Why no window can be shown, or "" when one can: a display server is named in the environment (or a
// video driver is asked for by name in SDL_VIDEODRIVER) and SDL can open it. Initialises and shuts
// down SDL's video on the calling thread.
std::string check_display();

}  // namespace glimmora::hosts::window
