/*
 * Reads 32-bit items from X window properties for two callers. Both go through read_items, which
 * checks the property's type and format, lends the items to a callback and then frees them. A
 * property that is missing, empty or of another type gives false.
 */
#include "screen/x11/properties.h"

#include <X11/Xatom.h>

namespace glimmora::screen::x11 {
namespace {

// Hands `use` the 32-bit items (at most `most`) of `property` of `window` when it is of `type`.
template <class Use>
void read_items(::Display* display, ::Window window, Atom property, Atom type, long most, Use use) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      actual == type && format == 32 && data) {
    // Xlib returns format 32 data as an array of longs, eight bytes each on 64-bit Unix systems,
    // so a 32-bit pointer would misread it.
    use(reinterpret_cast<const unsigned long*>(data), count);
  }
  // Xlib allocates a buffer even for a zero-length property, so it is freed whether or not the
  // items were used.
  if (data) XFree(data);
}

}  // namespace

bool window_property(::Display* display, ::Window window, Atom property, ::Window& value) {
  bool found = false;
  read_items(display, window, property, XA_WINDOW, 1, [&](const unsigned long* items, unsigned long count) {
    // An empty property leaves value as the caller had it.
    if (count != 1) return;
    value = static_cast<::Window>(items[0]);
    found = true;
  });
  return found;
}

bool atom_listed(::Display* display, ::Window window, Atom property, Atom atom) {
  bool found = false;
  read_items(display, window, property, XA_ATOM, 4096, [&](const unsigned long* items, unsigned long count) {
    for (unsigned long i = 0; i < count && !found; ++i) found = items[i] == atom;
  });
  return found;
}

}  // namespace glimmora::screen::x11
