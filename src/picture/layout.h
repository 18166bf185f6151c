// Where the 320x200 picture goes on an output surface: the 4:3 shape it had on a monitor of its time
// (pixels 1.2 times taller than wide), as large as fits, centred.
#pragma once

#include <algorithm>

namespace glimmora::picture {

// How the picture is scaled to its place: sharp (whole-number nearest-neighbour scaling, then smooth
// to the exact size), smooth, or nearest-neighbour all the way.
enum class ScaleMode { Sharp, Smooth, Nearest };

// A size in output pixels.
struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest rectangle of display aspect 4:3 that fits a surface of `width` x `height` units, centred.
// `unit_aspect` is the height of one unit divided by its width (1 for square pixels, about 2 for
// terminal cells). Never empty for a non-empty surface.
inline Rect fit_4_3(int width, int height, double unit_aspect = 1.0) {
  if (width <= 0 || height <= 0) return Rect{};
  // In units: a 4:3 picture is 4a wide and 3a / unit_aspect tall.
  int w = width;
  auto h = static_cast<int>(static_cast<double>(w) * 3.0 / (4.0 * unit_aspect) + 0.5);
  if (h > height) {
    h = height;
    w = static_cast<int>(static_cast<double>(h) * 4.0 * unit_aspect / 3.0 + 0.5);
    w = std::min(w, width);
  }
  w = std::max(w, 1);
  h = std::max(h, 1);
  return Rect{(width - w) / 2, (height - h) / 2, w, h};
}

}  // namespace glimmora::picture
