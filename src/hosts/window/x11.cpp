#include "hosts/window/x11.h"

#include <SDL_syswm.h>  // brings Xlib's macros (None, Status ...): kept to this file

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(GLIMMORA_WINDOW_X11)
#include <X11/Xlib.h>

#include "screen/x11/failures.h"
#include "screen/x11/properties.h"
#define GLIMMORA_X11 1
#endif

namespace glimmora::hosts::window {

#if defined(GLIMMORA_X11)
namespace {

std::atomic<Display*> g_display{nullptr};  // SDL's connection

// What SDL knows of `window` on X11; false when it is not on X11.
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

::Window x_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  return x11_info(window, info) ? info.info.x11.window : 0;
}

::Display* x_display(SDL_Window* window) {
  SDL_SysWMinfo info;
  return x11_info(window, info) ? info.info.x11.display : nullptr;
}

}  // namespace

void x11_take_over_failures(SDL_Window* window) {
  Display* display = x_display(window);
  if (!display) return;
  // SDL asks about the window manager's frame around our window (to learn where the window is), which
  // the window manager may destroy at any moment; other errors are handled as before.
  screen::x11::take_over_failures(display, {.foreign_windows_harmless = true, .pass_on = true});
  g_display = display;
}

void x11_settle() {
  Display* display = g_display.load();
  if (display && !screen::x11::connection_lost()) XSync(display, False);
}

void x11_watch(SDL_Window* window) {
  screen::x11::watch(x_window(window));
}

void x11_forget_all() {
  g_display = nullptr;
  screen::x11::forget_windows();
}

bool x11_window_gone(SDL_Window* window) {
  return screen::x11::window_gone(x_window(window));
}

void x11_note_event(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = message->msg.x11.event;
  if (e.type != DestroyNotify) return;
  screen::x11::note_destroyed(e.xdestroywindow.window);
}

bool x11_connection_lost() {
  return screen::x11::connection_lost();
}

bool x11_window_manager_does_fullscreen(SDL_Window* window) {
  Display* display = x_display(window);
  if (!display) return true;  // not on X11: the compositor does it
  if (screen::x11::connection_lost()) return false;
  // An EWMH window manager names a window of its own on the root window, and the same on that window
  // (a name left behind by one that has ended points nowhere), and lists full screen as supported.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (check == None || supported == None || fullscreen == None) return false;
  const ::Window root = DefaultRootWindow(display);
  ::Window wm = 0, wm_self = 0;
  if (!screen::x11::window_property(display, root, check, wm)) return false;
  // A stale id gives BadWindow, which is harmless here (see x11_take_over_failures).
  if (!screen::x11::window_property(display, wm, check, wm_self) || wm_self != wm) return false;

  return screen::x11::atom_listed(display, root, supported, fullscreen);
}

#else  // no X11

void x11_take_over_failures(SDL_Window* /*window*/) {}
void x11_watch(SDL_Window* /*window*/) {}
void x11_forget_all() {}
void x11_settle() {}
bool x11_window_gone(SDL_Window* /*window*/) {
  return false;
}
void x11_note_event(const SDL_SysWMmsg* /*message*/) {}
bool x11_connection_lost() {
  return false;
}
bool x11_window_manager_does_fullscreen(SDL_Window* /*window*/) {
  return true;
}

#endif

int x11_connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return -1;
}

}  // namespace glimmora::hosts::window
