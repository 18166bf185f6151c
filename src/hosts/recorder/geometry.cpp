#include "hosts/recorder/geometry.h"

namespace glimmora::hosts::recorder {

using platform::kScreenHeight;
using platform::kScreenWidth;

Geometry choose_geometry(const std::optional<picture::Size>& size, const std::optional<int>& scale,
                         const Geometry& fallback) {
  // The picture's own size is the picture as it is, pixel for pixel.
  if (size && size->width == kScreenWidth && size->height == kScreenHeight) return kUnscaled;
  if (size) return Geometry{size->width, size->height, picture::fit_4_3(size->width, size->height)};
  if (scale) {
    const int w = kScreenWidth * *scale;
    const int h = 240 * *scale;
    return Geometry{w, h, picture::Rect{0, 0, w, h}};
  }
  return fallback;
}

}  // namespace glimmora::hosts::recorder
