// Which monitors the windows go to, their size, and full screen: by the window manager where there
// is one that can, else by the window itself.
#include <SDL.h>

#include "hosts/window/display.h"
#include "hosts/window/x11.h"

namespace glimmora::hosts::window {
namespace {

// The size of a window on `monitor` when not full screen: 4x (1280x960), or the largest 4:3 size that
// fits.
void windowed_size(int monitor, int& w, int& h) {
  w = 1280;
  h = 960;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(monitor, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
      (usable.w < w || usable.h < h)) {
    const picture::Rect r = picture::fit_4_3(usable.w, usable.h);
    w = r.width;
    h = r.height;
  }
}

}  // namespace

// One window on the monitor asked for, or one on each.
std::string Display::open_outputs() {
  const int count = SDL_GetNumVideoDisplays();
  if (count < 1) return std::string("cannot find a monitor on the display (") + SDL_GetError() + ")";
  std::string why;
  switch (config_.monitor.kind) {
    case Monitor::Kind::Primary:
      why = open_output(0, config_.width, config_.height);
      break;
    case Monitor::Kind::Number:
      if (config_.monitor.number >= count) {
        return "there is no monitor " + std::to_string(config_.monitor.number) + ": the display has " +
               (count == 1 ? std::string("one, monitor 0")
                           : std::to_string(count) + ", 0 to " + std::to_string(count - 1));
      }
      why = open_output(config_.monitor.number, config_.width, config_.height);
      break;
    case Monitor::Kind::All:
      // The one picture on every monitor, a window on each (difference D38).
      for (int m = 0; m < count && why.empty(); ++m) why = open_output(m, config_.width, config_.height);
      break;
  }
  return why;
}

std::string Display::open_output(int monitor, int width, int height) {
  int w = width, h = height;
  if (w <= 0 || h <= 0) windowed_size(monitor, w, h);
  const int place = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<unsigned>(monitor)));
  SDL_Window* window =
      SDL_CreateWindow(config_.title.c_str(), place, place, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window) return std::string("cannot create a window (") + SDL_GetError() + ")";
  SDL_SetWindowMinimumSize(window, 32, 24);

  Output o;
  o.window = window;
  o.id = SDL_GetWindowID(window);
  o.monitor = monitor;
  if (path_ == PresentPath::Renderer) {
    // Presenting waits for vertical sync in the first window only: the thread presents them in turn.
    o.presenter = RendererPresenter::create(window, config_.scale_mode, outputs_.empty());
    if (!o.presenter && outputs_.empty()) path_ = PresentPath::Surface;  // no GPU renderer after all
  }
  if (!o.presenter) o.presenter = std::make_unique<SurfacePresenter>(window, config_.scale_mode);
  outputs_.push_back(std::move(o));
  return "";
}

void Display::set_fullscreen(bool on) {
  if (lost_ || outputs_.empty()) return;
  const bool by_window_manager = x11_window_manager_does_fullscreen(outputs_.front().window);
  for (Output& o : outputs_) {
    if (!o.gone) set_fullscreen(o, on, by_window_manager);
  }
  fullscreen_ = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
}

void Display::set_fullscreen(Output& o, bool on, bool by_window_manager) {
  if (on && !o.fullscreen) SDL_GetWindowSize(o.window, &o.windowed_w, &o.windowed_h);
  if (by_window_manager) {
    SDL_SetWindowFullscreen(o.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back to the window's own size (most window managers do this by themselves).
    if (!on && o.fullscreen && o.windowed_w > 0) SDL_SetWindowSize(o.window, o.windowed_w, o.windowed_h);
  } else {
    // Nobody to ask (a bare X server, a kiosk): the window itself covers its monitor, with no border.
    SDL_Rect bounds{};
    if (on && SDL_GetDisplayBounds(o.monitor, &bounds) == 0) {
      SDL_SetWindowBordered(o.window, SDL_FALSE);
      SDL_SetWindowPosition(o.window, bounds.x, bounds.y);
      SDL_SetWindowSize(o.window, bounds.w, bounds.h);
    } else if (!on) {
      SDL_SetWindowBordered(o.window, SDL_TRUE);
      if (o.windowed_w > 0) SDL_SetWindowSize(o.window, o.windowed_w, o.windowed_h);
      const int place = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<unsigned>(o.monitor)));
      SDL_SetWindowPosition(o.window, place, place);
    }
  }
  o.fullscreen = on;
  o.presenter->resized();
}

// A window manager may put a new window where it likes (openbox: on the monitor of the pointer) and
// make it full screen there. One of several that ends up full screen on another monitor than its own
// is taken back to it, a few times at most, so as never to fight a window manager that insists.
void Display::keep_on_monitor(Output& o) {
  if (!o.fullscreen || o.gone || o.moved_back >= 3 || outputs_.size() < 2) return;
  if ((SDL_GetWindowFlags(o.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  if (SDL_GetWindowDisplayIndex(o.window) == o.monitor) return;
  ++o.moved_back;
  SDL_SetWindowFullscreen(o.window, 0);
  const int place = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<unsigned>(o.monitor)));
  SDL_SetWindowPosition(o.window, place, place);
  SDL_SetWindowFullscreen(o.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  o.presenter->resized();
  redraw_ = true;
}

void Display::show_outputs() {
  for (Output& o : outputs_) {
    if (o.gone) continue;
    SDL_ShowWindow(o.window);
    SDL_RaiseWindow(o.window);
    o.minimised = false;
  }
  // With no window manager the keyboard follows the pointer, which may be anywhere: it goes to the
  // window, as a window manager would give it.
  if (!outputs_.front().gone && !x11_window_manager_does_fullscreen(outputs_.front().window)) {
    SDL_SetWindowInputFocus(outputs_.front().window);
  }
}

}  // namespace glimmora::hosts::window
