#include "hosts/window/x11.h"

#include <SDL_syswm.h>  // brings Xlib's macros (None, Status ...): kept to this file

#include <array>
#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(GLIMMORA_WINDOW_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#define GLIMMORA_X11 1
#endif

namespace glimmora::hosts::window {

#if defined(GLIMMORA_X11)
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
std::atomic<ErrorHandler> g_previous{nullptr};
std::atomic<bool> g_lost{false};
std::atomic<Display*> g_display{nullptr};  // SDL's connection

// Our windows: their X ids, and whether each is gone. Read by the error handler, which may run in
// the middle of any Xlib call of the display thread.
struct Watched {
  std::atomic<unsigned long> id{0};
  std::atomic<bool> gone{false};
};
std::array<Watched, kMaxWatchedWindows> g_watched;

Watched* watched(unsigned long id) {
  if (id == 0) return nullptr;
  for (Watched& w : g_watched) {
    if (w.id.load() == id) return &w;
  }
  return nullptr;
}

bool any_gone() {
  for (const Watched& w : g_watched) {
    if (w.id.load() != 0 && w.gone.load()) return true;
  }
  return false;
}

::Window x_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

::Display* x_display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    Watched* w = watched(error->resourceid);
    if (w) w->gone = true;
    if (error->error_code == BadWindow || w) return 0;
  }
  // Once one of our windows is gone, what SDL still does with it fails in other ways too (BadMatch for
  // the focus of a window that is no longer there ...): the run is ending anyway.
  if (any_gone() || g_lost.load()) return 0;
  const ErrorHandler previous = g_previous.load();
  return previous ? previous(display, error) : 0;
}

// Xlib calls this when the connection breaks, then the exit handler below; the default handlers
// print a line and end the process. Ours note it and return: from then on Xlib does nothing.
int on_io_error(Display* /*display*/) {
  g_lost = true;
  return 0;
}

void on_io_exit(Display* /*display*/, void* /*data*/) {
  g_lost = true;
}

bool has_property_window(Display* display, ::Window window, Atom property, ::Window& value) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                                        &count, &after, &data);
  const bool found = status == Success && type == XA_WINDOW && format == 32 && count == 1 && data;
  if (found) value = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return found;
}

}  // namespace

void x11_take_over_failures(SDL_Window* window) {
  Display* display = x_display(window);
  if (!display) return;
  const ErrorHandler previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) g_previous = previous;
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(display, on_io_exit, nullptr);
  g_display = display;
}

void x11_settle() {
  Display* display = g_display.load();
  if (display && !g_lost.load()) XSync(display, False);
}

void x11_watch(SDL_Window* window) {
  const ::Window id = x_window(window);
  if (id == 0 || watched(id)) return;
  for (Watched& w : g_watched) {
    unsigned long expected = 0;
    if (w.id.compare_exchange_strong(expected, id)) {
      w.gone = false;
      return;
    }
  }
}

void x11_forget_all() {
  g_display = nullptr;
  for (Watched& w : g_watched) {
    w.id = 0;
    w.gone = false;
  }
}

bool x11_window_gone(SDL_Window* window) {
  const Watched* w = watched(x_window(window));
  return w && w->gone.load();
}

void x11_note_event(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = message->msg.x11.event;
  if (e.type != DestroyNotify) return;
  if (Watched* w = watched(e.xdestroywindow.window)) w->gone = true;
}

bool x11_connection_lost() {
  return g_lost.load();
}

bool x11_window_manager_does_fullscreen(SDL_Window* window) {
  Display* display = x_display(window);
  if (!display) return true;  // not on X11: the compositor does it
  if (g_lost.load()) return false;
  // An EWMH window manager names a window of its own on the root window, and the same on that window
  // (a name left behind by one that has ended points nowhere), and lists full screen as supported.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (check == None || supported == None || fullscreen == None) return false;
  const ::Window root = DefaultRootWindow(display);
  ::Window wm = 0, wm_self = 0;
  if (!has_property_window(display, root, check, wm)) return false;
  // A stale id gives BadWindow, which is harmless here (on_x_error).
  if (!has_property_window(display, wm, check, wm_self) || wm_self != wm) return false;

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_ATOM && format == 32 && data) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == fullscreen;
  }
  if (data) XFree(data);
  return found;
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
