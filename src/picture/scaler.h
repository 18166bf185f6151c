// Scaling the 320x200 picture of palette indexes to the size it has on screen (in the window and in a
// window the guest is given).
//
// Three ways to scale, each separable (columns and rows are scaled alike and independently):
//   nearest  every output pixel takes the source pixel under its centre;
//   smooth   bilinear interpolation between the two source pixels around its centre;
//   sharp    nearest-neighbour up to the largest whole multiple of the source that fits, then
//            bilinear from there to the exact size: sharp edges without the uneven pixel widths of
//            plain nearest-neighbour. At an exact multiple it is nearest-neighbour.
//
// Colour mixing is defined on 8-bit channels with weights in 1/256 steps: a mix of c0 and c1 with
// weight w (of c1) is (c0 * (256 - w) + c1 * w + 128) >> 8, columns first, then rows.
//
// The picture's pixels change rarely and its palette at every frame, so everything that depends
// only on pixels and size is worked out once (set_geometry, set_pixels) and a frame is only the
// palette lookup and the mixing of the few pixels that fall between two source pixels (render).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/layout.h"
#include "platform/frame.h"

namespace glimmora::picture {

// Where one output column (or row) takes its colour from: source s0, mixed with source s1 by
// weight w/256. Normalised: w is 0..255, and w == 0 exactly when s0 == s1.
struct Tap {
  std::uint16_t s0 = 0;
  std::uint16_t s1 = 0;
  std::uint16_t w = 0;
  friend bool operator==(const Tap&, const Tap&) = default;
};

// The taps of an axis of `source` pixels shown on `target` pixels (both at least 1).
std::vector<Tap> axis_taps(int source, int target, picture::ScaleMode mode);

// A 32-bit pixel layout with 8-bit channels at byte positions (every 32-bit format of SDL but the
// 10-bit one).
struct PixelLayout {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
  std::uint32_t opaque = 0;  // bits set in every pixel (an alpha channel at full)
};

using Lut = std::array<std::uint32_t, 256>;

// The 256 DAC colours as pixels of `layout` (6-bit intensities expanded to 8 bits).
void build_lut(const std::array<platform::Rgb6, 256>& dac, const PixelLayout& layout, Lut& lut);

// (c0 * (256 - w) + c1 * w + 128) >> 8 on each byte of two 32-bit pixels, w in 0..256.
constexpr std::uint32_t mix(std::uint32_t c0, std::uint32_t c1, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t even = ((c0 & 0x00FF00FFu) * v + (c1 & 0x00FF00FFu) * w + 0x00800080u) >> 8;
  const std::uint32_t odd = ((c0 >> 8) & 0x00FF00FFu) * v + ((c1 >> 8) & 0x00FF00FFu) * w + 0x00800080u;
  return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

class Scaler {
 public:
  // The size of the scaled picture and the way to scale. Allocates; call when the size changes.
  void set_geometry(int width, int height, picture::ScaleMode mode);
  // The 320x200 palette indexes, which must stay where they are until the next call (after
  // set_geometry). Costs nothing: everything worked out in advance depends on the size alone.
  void set_pixels(const std::uint8_t* pixels) { pixels_ = pixels; }

  int width() const { return width_; }
  int height() const { return height_; }

  // Writes the scaled picture: `height` rows of `width` pixels, row y at out + y * pitch (in
  // pixels). Never allocates.
  void render(const Lut& lut, std::uint32_t* out, std::size_t pitch);
  // The rows [first_row, end_row) of it only, row first_row at `out`: a large picture drawn in bands.
  void render_rows(const Lut& lut, std::uint32_t* out, std::size_t pitch, int first_row, int end_row);

 private:
  static constexpr int kFillWidth = 8;
  struct RowRun {  // consecutive output rows with the same vertical tap
    Tap tap;
    int first;
    int count;
  };

  void build_row(int source_row, std::uint32_t* out, const Lut& lut);
  const std::uint32_t* row(int source_row, const Lut& lut);

  int width_ = 0;
  int height_ = 0;
  std::vector<Tap> columns_;
  std::vector<RowRun> row_runs_;
  std::vector<std::uint8_t> used_rows_;  // 1 for the source rows some output row takes colour from
  // The output columns whose first tap is source column s: [span_[s], span_[s + 1]).
  std::array<std::uint16_t, platform::kScreenWidth + 1> span_{};
  int longest_span_ = 0;
  // The output columns that mix two source columns (s0 and s0 + 1): where they are, s0, and the
  // weights of s0 + 1 and of s0 for each of their four bytes. Mixed in a batch for each row: the two
  // colours gathered, mixed side by side, scattered.
  std::vector<std::uint16_t> mixed_x_;
  std::vector<std::uint16_t> mixed_s0_;
  std::vector<std::uint8_t> mixed_w_;      // 4 per column
  std::vector<std::uint8_t> mixed_v_;      // 256 - w, 4 per column
  std::vector<std::uint32_t> gathered_a_;  // work space for one row
  std::vector<std::uint32_t> gathered_b_;
  std::vector<std::uint32_t> mixed_out_;
  const std::uint8_t* pixels_ = nullptr;
  // Two horizontally scaled rows (with room for a fill's overshoot), tagged with their source row
  // (-1: none).
  std::vector<std::uint32_t> slots_;
  std::array<int, 2> slot_row_{-1, -1};
  int next_slot_ = 0;
};

}  // namespace glimmora::picture
