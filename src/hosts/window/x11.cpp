#include "hosts/window/x11.h"

#include <SDL_syswm.h>  // brings Xlib's macros (None, Status ...): kept to this file

namespace glimmora::hosts::window {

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
