#include "screen/x11/properties.h"

#include <X11/Xatom.h>

namespace glimmora::screen::x11 {

bool window_property(::Display* display, ::Window window, Atom property, ::Window& value) {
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

bool atom_listed(::Display* display, ::Window window, Atom property, Atom atom) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_ATOM && format == 32 && data) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == atom;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace glimmora::screen::x11
