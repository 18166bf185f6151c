#include "hosts/recorder/scaler.h"

#include <cstring>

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

namespace {

// Output positions 0..out-1 of a span [first, first + length) onto source positions 0..source-1,
// sampling at the centre of each output position; `none` outside the span.
std::vector<std::uint16_t> map_axis(int out, int first, int length, int source) {
  std::vector<std::uint16_t> map(static_cast<std::size_t>(out), static_cast<std::uint16_t>(source));
  for (int i = 0; i < out; ++i) {
    const int offset = i - first;
    if (offset < 0 || offset >= length) continue;
    const auto s =
        (static_cast<std::int64_t>(2 * offset + 1) * source) / (2 * static_cast<std::int64_t>(length));
    map[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(s);
  }
  return map;
}

}  // namespace

Scaler::Scaler(const Geometry& geometry)
    : geometry_(geometry),
      identity_(geometry == kUnscaled),
      columns_(map_axis(geometry.width, geometry.picture.x, geometry.picture.width, kScreenWidth)),
      rows_(map_axis(geometry.height, geometry.picture.y, geometry.picture.height, kScreenHeight)) {}

void Scaler::scale(const std::uint8_t* source, std::uint8_t* destination) const {
  const auto width = static_cast<std::size_t>(geometry_.width);
  if (identity_) {
    std::memcpy(destination, source, width * static_cast<std::size_t>(geometry_.height));
    return;
  }
  int previous = -1;
  for (int y = 0; y < geometry_.height; ++y) {
    std::uint8_t* row = destination + static_cast<std::size_t>(y) * width;
    const int sy = rows_[static_cast<std::size_t>(y)];
    if (sy == kScreenHeight) {
      std::memset(row, 0, width);
    } else if (sy == previous) {
      std::memcpy(row, row - width, width);  // the same source row as the row above
    } else {
      const std::uint8_t* in = source + static_cast<std::size_t>(sy) * kScreenWidth;
      for (std::size_t x = 0; x < width; ++x) {
        const int sx = columns_[x];
        row[x] = sx == kScreenWidth ? 0 : in[sx];
      }
    }
    previous = sy;
  }
}

}  // namespace glimmora::hosts::recorder
