// The size of a recording and the nearest-neighbour scaling of the 320x200 picture onto it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/layout.h"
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

// Nearest-neighbour mapping of output columns and rows onto the picture's. Outside the picture
// (the black bars) the maps hold kScreenWidth / kScreenHeight.
class Scaler {
 public:
  explicit Scaler(const Geometry& geometry);

  const Geometry& geometry() const { return geometry_; }
  bool identity() const { return identity_; }
  // Source column of output column x (kScreenWidth in a bar), source row of output row y.
  const std::vector<std::uint16_t>& columns() const { return columns_; }
  const std::vector<std::uint16_t>& rows() const { return rows_; }

  // Scales a 320x200 picture of palette indexes to width x height; the bars get index 0, which is
  // black in every palette the program shows.
  void scale(const std::uint8_t* source, std::uint8_t* destination) const;

 private:
  Geometry geometry_;
  bool identity_;
  std::vector<std::uint16_t> columns_;
  std::vector<std::uint16_t> rows_;
};

}  // namespace glimmora::hosts::recorder
