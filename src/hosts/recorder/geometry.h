// The size of a recording and where the picture goes in it (scaled onto it by hosts::IndexScaler).
#pragma once

#include <optional>

#include "picture/layout.h"
#include "picture/scaler.h"
#include "platform/frame.h"

namespace glimmora::hosts::recorder {

struct Geometry {
  int width = platform::kScreenWidth;
  int height = platform::kScreenHeight;
  picture::Rect picture{0, 0, platform::kScreenWidth, platform::kScreenHeight};  // where the picture goes
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// --size WxH: the picture in its 4:3 shape, as large as fits, centred on black; 320x200 is the picture
// as it is (square pixels). --scale N: 320N x 240N.
// Neither: `fallback` (320x240 for images, 1280x960 for video).
Geometry choose_geometry(const std::optional<picture::Size>& size, const std::optional<int>& scale,
                         const Geometry& fallback);

inline constexpr Geometry kUnscaled{};
// The 4:3 shape of the monitor at the picture's width, as the window and the video show it.
inline constexpr Geometry kImageDefault{320, 240, picture::Rect{0, 0, 320, 240}};
inline constexpr Geometry kVideoDefault{1280, 960, picture::Rect{0, 0, 1280, 960}};

// The scaling of the picture onto a recording of this geometry.
inline picture::IndexScaler index_scaler(const Geometry& g) {
  return picture::IndexScaler(g.width, g.height, g.picture);
}

}  // namespace glimmora::hosts::recorder
