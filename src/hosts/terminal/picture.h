// The picture as terminal cells: each cell shows two pixels of the terminal, one above the other
// (the upper-half block in the foreground colour over the background colour). The 320x200 picture is
// fitted into the largest 4:3 area of such half-cells, centred on black, and each half-cell takes the
// average colour of the picture area it covers (weighted by how much of each pixel it covers), so thin
// bands blend instead of flickering in and out (difference D32).
#pragma once

#include <cstdint>
#include <vector>

#include "picture/layout.h"
#include "platform/frame.h"

namespace glimmora::hosts::term {

// 0xRRGGBB.
using Colour = std::uint32_t;

constexpr Colour pack(platform::Rgb8 c) {
  return static_cast<Colour>(c.r) << 16 | static_cast<Colour>(c.g) << 8 | c.b;
}
constexpr int red(Colour c) {
  return static_cast<int>(c >> 16 & 0xFF);
}
constexpr int green(Colour c) {
  return static_cast<int>(c >> 8 & 0xFF);
}
constexpr int blue(Colour c) {
  return static_cast<int>(c & 0xFF);
}

struct CellColours {
  Colour top = 0;
  Colour bottom = 0;
  friend bool operator==(const CellColours&, const CellColours&) = default;
};

class Picture {
 public:
  // A terminal of `columns` x `rows` cells (both at least 1).
  void resize(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Where the picture lies, in half-cells (x in columns, y in half rows).
  const picture::Rect& area() const { return area_; }

  // Computes every cell of the terminal for a frame: row by row, `columns` cells a row.
  void render(const platform::Frame& frame, std::vector<CellColours>& cells);

 private:
  struct Span {
    std::uint16_t first = 0;    // first source pixel (column or row)
    std::uint16_t count = 0;    // source pixels it covers
    std::uint32_t weights = 0;  // index into weights_ of the first weight
  };
  // How output units of one axis cover the source pixels of that axis.
  static void cover(int source, int output, std::vector<Span>& spans, std::vector<std::uint16_t>& weights);

  int columns_ = 0;
  int rows_ = 0;
  picture::Rect area_;
  std::vector<Span> x_spans_, y_spans_;
  std::vector<std::uint16_t> x_weights_, y_weights_;
  std::vector<std::uint32_t> row_sums_;  // per source row and output column: weighted sums of r, g, b
  std::vector<Colour> half_cells_;
};

}  // namespace glimmora::hosts::term
