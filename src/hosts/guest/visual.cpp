#include "hosts/guest/visual.h"

#include <X11/Xutil.h>

#include <bit>
#include <cstdint>

namespace glimmora::hosts::guest {
namespace {

// Where each 8-bit channel of a 32-bit pixel of `visual` lies, as our pixels are written (the
// server's byte order may differ from ours); false for any other kind of pixel.
bool pixel_layout(const Visual& visual, int depth, bool swap_bytes, picture::PixelLayout& out) {
  const unsigned long masks[3] = {visual.red_mask, visual.green_mask, visual.blue_mask};
  int shifts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const unsigned long m = masks[i];
    if (m == 0 || m > 0xFFFFFFFFul) return false;
    const int shift = std::countr_zero(m);
    if (shift % 8 != 0 || m != 0xFFul << shift) return false;
    shifts[i] = swap_bytes ? 24 - shift : shift;
  }
  out.red_shift = shifts[0];
  out.green_shift = shifts[1];
  out.blue_shift = shifts[2];
  // A 32-bit visual has an alpha channel, which must be opaque for a compositor.
  std::uint32_t alpha = 0;
  if (depth == 32) {
    const auto rest = static_cast<std::uint32_t>(~(masks[0] | masks[1] | masks[2]) & 0xFFFFFFFFul);
    alpha = swap_bytes ? (rest >> 24 | (rest >> 8 & 0xFF00u) | (rest << 8 & 0xFF0000u) | rest << 24) : rest;
  }
  out.opaque = alpha;
  return true;
}

int bits_per_pixel(::Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats) XFree(formats);
  return bits;
}

}  // namespace

bool swapped_bytes(::Display* display) {
  return (ImageByteOrder(display) == LSBFirst) != (std::endian::native == std::endian::little);
}

std::string unusable_visual(::Display* display, const XWindowAttributes& a, bool swap,
                            picture::PixelLayout& layout) {
  static constexpr const char* kClasses[] = {"StaticGray",  "GrayScale", "StaticColor",
                                             "PseudoColor", "TrueColor", "DirectColor"};
  const std::string depth = " (depth " + std::to_string(a.depth) + ")";
  if (!a.visual) return "its visual is unknown" + depth;
  if (a.visual->c_class != TrueColor) {
    const int c = a.visual->c_class;
    const std::string name = c >= 0 && c < 6 ? kClasses[c] : "class " + std::to_string(c);
    return "its visual is " + name + depth + ", whose colours go through a colour map";
  }
  if (a.depth != 24 && a.depth != 32) return "its depth is " + std::to_string(a.depth);
  if (const int bits = bits_per_pixel(display, a.depth); bits != 32) {
    return "its pixels take " + std::to_string(bits) + " bits" + depth;
  }
  if (!pixel_layout(*a.visual, a.depth, swap, layout))
    return "its colour channels are not 8 bits each" + depth;
  return "";
}

}  // namespace glimmora::hosts::guest
