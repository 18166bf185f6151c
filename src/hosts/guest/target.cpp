#include "hosts/guest/target.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>

#include "run/window_id.h"
#include "screen/x11/failures.h"
#include "screen/x11/properties.h"

namespace glimmora::hosts::guest {
namespace {

std::string hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

}  // namespace

std::string find_target(::Display* display, std::optional<std::uint32_t> asked, Target& target) {
  const ::Window root = DefaultRootWindow(display);
  target.window = root;
  target.name = "the root window";
  const char* saver = std::getenv("XSCREENSAVER_WINDOW");
  if (asked) {
    target.window = *asked;
    target.name = "window " + hex(target.window);
  } else if (saver && *saver) {
    const std::optional<std::uint32_t> id = run::parse_window_id(saver);
    target.name = "the screensaver's window";
    if (!id) return std::string("XSCREENSAVER_WINDOW is '") + saver + "', not a window id";
    target.window = *id;
    target.name += " " + hex(target.window);
  } else {
    const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
    ::Window parent = 0, unused = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    screen::x11::Trap trap(display);  // a child may go while it is looked at
    if (XQueryTree(display, root, &unused, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        if (screen::x11::window_property(display, children[i], vroot, target.window)) {
          target.name = "the virtual root window " + hex(target.window);
        }
        if (target.window != root) break;
      }
    }
    if (children) XFree(children);
  }
  return "";
}

}  // namespace glimmora::hosts::guest
