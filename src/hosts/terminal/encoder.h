// Turns terminal cells into the bytes that draw them, sending as little as it can: colour codes only
// where a colour differs from the one the terminal already has set, nothing for cells that did not
// change since the last frame, and the shortest cursor movement to the next cell that did. Each cell
// is drawn as the upper-half block, the lower-half block with the colours swapped, a space or a full
// block, whichever needs the fewest bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/terminal/colour_mode.h"
#include "hosts/terminal/picture.h"

namespace glimmora::hosts::term {

// The 256-colour palette entry nearest to a colour, among the 6x6x6 cube (16..231) and the grey ramp
// (232..255). The 16 system colours (0..15) are never used: terminals give them different values.
std::uint8_t nearest_256(Colour c);
// The colour of a cube or grey-ramp entry (16..255).
Colour colour_of_256(std::uint8_t index);
// The entry for a colour at half-cell (x, y) of the terminal (y in half rows), ordered-dithered: within
// the grey ramp for a grey whose nearest entry is on it, within the cube otherwise, the two levels around
// each channel are mixed in a fixed 4x4 pattern in proportion to where the colour lies between them, so that
// a smooth gradient shows as one on average instead of in flat bands. A colour of the palette is its own
// entry everywhere (difference D36).
std::uint8_t dithered_256(Colour c, int x, int y);

class Encoder {
 public:
  // `tolerance` (24-bit mode only): a colour the terminal shows, or has set, is kept while it differs
  // from the wanted one by at most this much in each of red, green and blue (0..255 scale). Black is
  // always drawn exactly. `mode` is TrueColour or Palette256: the host chooses for Auto before.
  explicit Encoder(ColourMode mode, int tolerance = 0);

  ColourMode mode() const { return mode_; }
  int tolerance() const { return tolerance_; }

  // The terminal's size in cells; forgets what the terminal shows.
  void resize(int columns, int rows);
  // Forgets what the terminal shows and which colours and cursor position it has: the next frame
  // draws every cell.
  void invalidate();

  // Appends the bytes that bring the terminal from what it shows to `cells` (row by row, `columns`
  // cells a row). Appends nothing when nothing changed.
  void encode(const std::vector<CellColours>& cells, std::string& out);

  // Colour codes as this encoder writes them (for tests): foreground or background, or both.
  std::string colour_code(Colour key, bool background) const;

 private:
  struct Pen {
    Colour fg, bg;
  };
  bool close(Colour shown, Colour wanted) const;
  // Appends the cheapest drawing of one cell at the cursor and returns the colours it shows.
  CellColours emit_cell(CellColours wanted, Pen& pen, std::string& out) const;
  void append_colours(Pen& pen, Colour fg, Colour bg, std::string& out) const;
  std::size_t colours_cost(const Pen& pen, Colour fg, Colour bg) const;
  std::size_t code_length(Colour key) const;
  void append_code_body(Colour key, bool background, std::string& out) const;
  void move_to(int row, int column, std::string& out);

  ColourMode mode_;
  int tolerance_;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<CellColours> screen_;  // in keys: 0xRRGGBB, or the palette index in 256-colour mode
  std::vector<CellColours> keys_;
  std::string gap_;  // unchanged cells drawn again, when that is shorter than moving past them
  Pen pen_{};
  int cursor_row_ = -1;  // -1: not known
  int cursor_column_ = -1;
};

}  // namespace glimmora::hosts::term
