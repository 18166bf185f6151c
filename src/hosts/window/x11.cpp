#include "hosts/window/x11.h"

#include <SDL_syswm.h>  // brings Xlib's macros (None, Status ...): kept to this file
#include <dlfcn.h>

#include <atomic>

namespace glimmora::hosts::window {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {
using ErrorHandler = int (*)(Display*, XErrorEvent*);
std::atomic<ErrorHandler> g_previous{nullptr};

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  const ErrorHandler previous = g_previous.load();
  return previous ? previous(display, error) : 0;
}
}  // namespace
#endif

void tolerate_vanished_windows() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // libX11 is loaded by SDL (linked or opened); it is looked up rather than linked here.
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  void* set = dlsym(RTLD_DEFAULT, "XSetErrorHandler");
  if (!set) {
    if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) set = dlsym(x11, "XSetErrorHandler");
  }
  if (!set) return;
  const ErrorHandler previous = reinterpret_cast<SetErrorHandler>(set)(on_x_error);
  if (previous != on_x_error) g_previous = previous;
#endif
}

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
