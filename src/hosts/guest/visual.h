// Whether the picture can be drawn into a window: what its visual is and how its pixels are laid out.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "picture/scaler.h"

namespace glimmora::hosts::guest {

// True when the X server's pixels have the other byte order than ours.
bool swapped_bytes(::Display* display);

// What keeps the picture out of a window of these attributes ("" for nothing), and its pixel layout
// (`swap`: see swapped_bytes).
std::string unusable_visual(::Display* display, const XWindowAttributes& a, bool swap,
                            picture::PixelLayout& layout);

}  // namespace glimmora::hosts::guest
