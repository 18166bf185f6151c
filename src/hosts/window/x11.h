// What SDL's X11 driver does not say or do by itself. Everything here is for the display thread, the
// only thread that talks to the X server; on other drivers the functions do nothing and say so.
#pragma once

#include <SDL.h>

namespace glimmora::hosts::window {

// The file descriptor of the X server connection that `window` belongs to, or -1 when the window is
// not on X11.
int x11_connection(SDL_Window* window);

// Takes over what Xlib does when something goes away under the program. Call once SDL's video is up
// and `window` exists, before any window is shown:
// - X errors about windows that no longer exist are harmless. SDL asks about the window manager's
//   frame around our window (to learn where the window is); the window manager may destroy that
//   frame at any moment, and Xlib's default handling of the error ends the process. Errors about one
//   of our own windows (destroyed by another client) mark it as gone. Other errors are handled as
//   before.
// - Losing the connection to the X server (the server ended, our client killed) no longer ends the
//   process from inside Xlib: it is noted (x11_connection_lost), and every later Xlib call does
//   nothing.
void x11_take_over_failures(SDL_Window* window);

// Watches `window` (one of ours): x11_window_gone then tells whether it was destroyed from outside.
// Up to screen::x11::kMaxWatchedWindows at once; forgotten all together once SDL has ended (errors about a
// window that is gone, from SDL destroying it once more, stay harmless until then).
void x11_watch(SDL_Window* window);
void x11_forget_all();
bool x11_window_gone(SDL_Window* window);
// The event (an SDL_SYSWMEVENT) says that one of the watched windows was destroyed.
void x11_note_event(const SDL_SysWMmsg* message);

// Waits until the X server has answered every request made so far, so that the errors they cause meet
// our handling: call after destroying the windows, before SDL's shutdown puts Xlib's own handler back
// (the window may have been destroyed by another client first).
void x11_settle();

// True once the connection to the X server is broken; SDL's X11 calls then do nothing.
bool x11_connection_lost();

// False when `window` is on an X server where no window manager that can make windows full screen
// runs (a bare server, a kiosk): full screen is then up to the program. True on other drivers.
bool x11_window_manager_does_fullscreen(SDL_Window* window);

}  // namespace glimmora::hosts::window
