/*
 * Scales a palette frame down or up to terminal half-cells by area averaging, in integers
 * throughout. Resizing works out, once per terminal size, which source pixels each output column
 * and row covers and with what weight, and sizes the buffers. Rendering then reuses those tables
 * for each frame: columns first, then rows, then pairs of half rows joined into cells. Rendering
 * therefore depends on a resize having come first.
 */
#include "hosts/terminal/picture.h"

#include <algorithm>
#include <array>

namespace glimmora::hosts::term {

using platform::kScreenHeight;
using platform::kScreenWidth;

// With source 200 and output 60, unit 0 spans [0, 200) and gets weights 60, 60, 60, 20; unit 1
// starts at pixel 200 / 60 = 3 with the 40 left of it. When output exceeds source, a unit may lie
// within one pixel and get the single weight `source`.
void Picture::cover(int source, int output, std::vector<Span>& spans, std::vector<std::uint16_t>& weights) {
  // Measured in units of 1/(source*output): source pixel s spans [s*output, (s+1)*output), output unit
  // o spans [o*source, (o+1)*source). The weights of one output unit add up to `source`.
  spans.assign(static_cast<std::size_t>(output), Span{});
  weights.clear();
  for (int o = 0; o < output; ++o) {
    const int begin = o * source;
    const int end = begin + source;
    Span& span = spans[static_cast<std::size_t>(o)];
    span.first = static_cast<std::uint16_t>(begin / output);
    // An index rather than a pointer, since the vector may move as it grows.
    span.weights = static_cast<std::uint32_t>(weights.size());
    for (int s = begin / output; s < source && s * output < end; ++s) {
      const int overlap = std::min(end, (s + 1) * output) - std::max(begin, s * output);
      if (overlap <= 0) continue;
      weights.push_back(static_cast<std::uint16_t>(overlap));
      ++span.count;
    }
  }
}

void Picture::resize(int columns, int rows) {
  // At least one cell, so the buffers are never empty.
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  // Half-cells are about square, so the picture is fitted in them with square units.
  area_ = picture::fit_4_3(columns_, rows_ * 2, 1.0);
  cover(kScreenWidth, area_.width, x_spans_, x_weights_);
  cover(kScreenHeight, area_.height, y_spans_, y_weights_);
  row_sums_.assign(static_cast<std::size_t>(kScreenHeight * area_.width * 3), 0);
  half_cells_.assign(static_cast<std::size_t>(columns_ * rows_ * 2), 0);
}

void Picture::render(const platform::Frame& frame, std::vector<CellColours>& cells) {
  std::array<std::array<std::uint32_t, 3>, 256> rgb{};
  for (std::size_t i = 0; i < 256; ++i) {
    const platform::Rgb8 c = platform::expand6(frame.dac[i]);
    rgb[i] = {c.r, c.g, c.b};
  }
  const auto width = static_cast<std::size_t>(area_.width);

  // Across: each source row reduced to the picture's columns.
  for (std::size_t y = 0; y < static_cast<std::size_t>(kScreenHeight); ++y) {
    const std::uint8_t* line = frame.pixels.data() + y * kScreenWidth;
    // Sums stay undivided, so rounding happens only once, in the second pass. They reach 255 * 320
    // = 81600, too much for 16 bits.
    std::uint32_t* sums = row_sums_.data() + y * width * 3;
    for (std::size_t i = 0; i < width; ++i) {
      const Span& span = x_spans_[i];
      std::uint32_t r = 0, g = 0, b = 0;
      for (std::size_t k = 0; k < span.count; ++k) {
        const auto& c = rgb[line[span.first + k]];
        const std::uint32_t w = x_weights_[span.weights + k];
        r += w * c[0];
        g += w * c[1];
        b += w * c[2];
      }
      sums[i * 3] = r;
      sums[i * 3 + 1] = g;
      sums[i * 3 + 2] = b;
    }
  }

  // Down: the reduced rows combined into half rows; everything outside the picture is black.
  std::fill(half_cells_.begin(), half_cells_.end(), Colour{0});
  // Column weights add up to 320 and row weights to 200, so each half-cell's combined weight is
  // 64000. The largest sum, 255 * 64000 = 16320000, fits in 32 bits.
  constexpr std::uint32_t kTotal = static_cast<std::uint32_t>(kScreenWidth) * kScreenHeight;
  const auto stride = static_cast<std::size_t>(columns_);
  for (std::size_t j = 0; j < static_cast<std::size_t>(area_.height); ++j) {
    const Span& span = y_spans_[j];
    Colour* out = half_cells_.data() + (static_cast<std::size_t>(area_.y) + j) * stride +
                  static_cast<std::size_t>(area_.x);
    for (std::size_t i = 0; i < width; ++i) {
      std::uint32_t r = 0, g = 0, b = 0;
      for (std::size_t k = 0; k < span.count; ++k) {
        const std::uint32_t* s = row_sums_.data() + (span.first + k) * width * 3 + i * 3;
        const std::uint32_t w = y_weights_[span.weights + k];
        r += w * s[0];
        g += w * s[1];
        b += w * s[2];
      }
      // Adding half the divisor rounds to nearest; full white still gives exactly 255, so no
      // channel spills into the next.
      out[i] =
          ((r + kTotal / 2) / kTotal) << 16 | ((g + kTotal / 2) / kTotal) << 8 | ((b + kTotal / 2) / kTotal);
    }
  }

  cells.resize(stride * static_cast<std::size_t>(rows_));
  for (std::size_t row = 0; row < static_cast<std::size_t>(rows_); ++row) {
    for (std::size_t col = 0; col < stride; ++col) {
      // Cell row 3 takes half rows 6 and 7.
      cells[row * stride + col] = {half_cells_[row * 2 * stride + col],
                                   half_cells_[(row * 2 + 1) * stride + col]};
    }
  }
}

}  // namespace glimmora::hosts::term
