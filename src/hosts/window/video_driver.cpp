#include "hosts/window/video_driver.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "hosts/window/wayland.h"

namespace glimmora::hosts::window {
namespace {

// Drivers that put a picture on a screen. Any other (offscreen, dummy ...) is taken only when asked
// for by name.
bool shows_pictures(std::string_view driver) {
  return driver == "x11" || driver == "wayland";
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The Wayland display a client connects to.
std::string wayland_name() {
  const std::string name = env("WAYLAND_DISPLAY");
  return name.empty() ? "wayland-0" : name;
}

void set_hints(std::string_view driver) {
  // Signals are ours: SIGINT and SIGTERM end the run as Escape does, after the frame.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A screen hack keeps the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // Our own pixels go into the window's surface as they are (on X11 through shared memory), with no
  // renderer of SDL's in between.
  if (driver == "x11" || driver == "offscreen") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace

std::string video_drivers(std::string* refused) {
  const std::string requested = env("SDL_VIDEODRIVER");
  std::vector<std::string> drivers;
  if (!requested.empty()) {
    std::size_t start = 0;
    while (start <= requested.size()) {
      const std::size_t comma = std::min(requested.find(',', start), requested.size());
      if (comma > start) drivers.push_back(requested.substr(start, comma - start));
      start = comma + 1;
    }
  } else {
    if (!env("DISPLAY").empty()) drivers.emplace_back("x11");
    if (!env("WAYLAND_DISPLAY").empty()) drivers.emplace_back("wayland");
  }
  std::string list;
  for (const std::string& driver : drivers) {
    if (driver == "wayland") {
      // Looked at first: SDL cannot start on every compositor, and crashes where it cannot.
      if (const std::string why = wayland_unusable(env("WAYLAND_DISPLAY")); !why.empty()) {
        if (refused) *refused = "Wayland display " + wayland_name() + ": " + why;
        continue;
      }
    }
    list += (list.empty() ? "" : ",") + driver;
  }
  return list;
}

std::string open_video() {
  const std::string requested = env("SDL_VIDEODRIVER");
  const std::string x_display = env("DISPLAY");
  std::string refused;
  const std::string drivers = video_drivers(&refused);
  if (drivers.empty()) {
    if (!refused.empty()) return "cannot open the " + refused;
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  std::string where;
  if (requested.empty()) {
    if (!x_display.empty()) where = "display " + x_display;
    if (drivers.find("wayland") != std::string::npos) {
      where += (where.empty() ? "Wayland display " : " or Wayland display ") + wayland_name();
    }
  } else {
    where = "video driver '" + requested + "'";
  }
  // Only the drivers for the servers named in the environment are tried: SDL would otherwise go on
  // to drivers that show nothing.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string why = "cannot open the " + where + " (" + SDL_GetError() + ")";
    if (!refused.empty()) why += ", nor the " + refused;
    return why;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (requested.empty() && !shows_pictures(driver)) {
    SDL_Quit();
    return "cannot open the " + where + " (SDL started its '" + driver + "' driver, which shows nothing)";
  }
  set_hints(driver);
  return "";
}

std::string check_display() {
  std::string why = open_video();
  SDL_Quit();
  return why;
}

}  // namespace glimmora::hosts::window
