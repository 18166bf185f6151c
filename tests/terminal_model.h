// A small model of a terminal for the terminal host's tests: it understands exactly the bytes the
// host may send (cursor movement, colour codes, the four cell glyphs, the screen switches) and fails
// the test on anything else, so a test can check what a terminal would show after the host's output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/encoder.h"
#include "hosts/terminal/picture.h"

namespace glimmora::hosts::term::testing {

// Keeps a cursor, a foreground and background colour, and two colours for each cell, one per half.
// apply() walks the bytes, passes each escape sequence to csi(), which changes cursor, colours or
// modes, and turns each glyph into a put() at the cursor. This state lasts from one apply() to the
// next, so output may come in pieces, but each piece must end on a whole sequence or glyph.
class TerminalModel {
 public:
  // Components up to 255 pack into 24 bits, so such a colour cannot equal this value.
  static constexpr Colour kNothing = 0xFEFEFEFEu;  // never drawn

  TerminalModel(int columns, int rows) : columns_(columns), rows_(rows) {
    cells_.assign(static_cast<std::size_t>(columns * rows), {kNothing, kNothing});
  }

  // Applies bytes; false (with a test failure) on a byte the host should never send.
  bool apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return fail("ESC without [", i);
        std::size_t j = i + 2;
        while (j < bytes.size() &&
               ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?'))
          ++j;
        if (j >= bytes.size()) return fail("unfinished sequence", i);
        if (!csi(bytes.substr(i + 2, j - i - 2), bytes[j])) return fail("unknown sequence", i);
        i = j + 1;
      } else if (c == '\r') {
        column_ = 0;
        ++i;
      } else if (c == '\n') {
        if (row_ + 1 >= rows_) return fail("line feed on the last row would scroll", i);
        ++row_;
        ++i;
      } else if (c == ' ') {
        put({bg_, bg_});
        ++i;
      } else if (bytes.substr(i, 3) == "\xE2\x96\x80") {
        // The upper half is inked, so the foreground goes on top and the background below.
        // substr() shortens near the end, so a glyph cut off there matches no branch and fails.
        put({fg_, bg_});
        i += 3;
      } else if (bytes.substr(i, 3) == "\xE2\x96\x84") {
        put({bg_, fg_});
        i += 3;
      } else if (bytes.substr(i, 3) == "\xE2\x96\x88") {
        put({fg_, fg_});
        i += 3;
      } else {
        return fail("unexpected byte", i);
      }
    }
    return true;
  }

  const CellColours& at(int column, int row) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  int cells_written() const { return cells_written_; }
  int colour_codes() const { return colour_codes_; }
  bool saw_truecolour() const { return saw_truecolour_; }
  bool saw_palette() const { return saw_palette_; }
  bool in_alternate_screen() const { return alternate_; }
  bool cursor_hidden() const { return cursor_hidden_; }
  int synchronized_depth() const { return sync_; }

 private:
  bool fail(const char* what, std::size_t at) {
    ADD_FAILURE() << what << " at byte " << at;
    return false;
  }

  // An empty field counts as 0: "5;;7" gives 5, 0, 7. Even an empty string gives one 0, so csi()
  // may read the first element without checking the size.
  static std::vector<int> numbers(std::string_view params) {
    std::vector<int> n;
    int value = 0;
    bool any = false;
    for (char ch : params) {
      if (ch == ';') {
        n.push_back(any ? value : 0);
        value = 0;
        any = false;
      } else {
        value = value * 10 + (ch - '0');
        any = true;
      }
    }
    n.push_back(any ? value : 0);
    return n;
  }

  bool csi(std::string_view params, char final_byte) {
    if (!params.empty() && params[0] == '?') {
      const int mode = numbers(params.substr(1))[0];
      const bool on = final_byte == 'h';
      if (final_byte != 'h' && final_byte != 'l') return false;
      if (mode == 1049)
        alternate_ = on;
      else if (mode == 25)
        cursor_hidden_ = !on;
      else if (mode == 2026)
        sync_ += on ? 1 : -1;
      else if (mode != 7)
        return false;
      return true;
    }
    const auto n = numbers(params);
    switch (final_byte) {
      case 'H':
        // Positions arrive counted from 1, and a missing or zero one means 1: "5;11" becomes row
        // 4, column 10.
        row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
        column_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
        return row_ < rows_ && column_ < columns_;
      case 'C':
        column_ = std::min(column_ + (n[0] > 0 ? n[0] : 1), columns_ - 1);
        return true;
      case 'm':
        // Counts sequences, not colours: one that sets both foreground and background adds 1.
        ++colour_codes_;
        for (std::size_t k = 0; k < n.size(); ++k) {
          if (n[k] == 0) {
            fg_ = bg_ = kNothing;
          } else if ((n[k] == 38 || n[k] == 48) && k + 1 < n.size() && n[k + 1] == 2 && k + 4 < n.size()) {
            const Colour c = static_cast<Colour>(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
            (n[k] == 38 ? fg_ : bg_) = c;
            saw_truecolour_ = true;
            // With the loop's own ++k this passes all five numbers: in 38;2;255;0;0;48;2;0;0;255
            // the second colour is read at k = 5.
            k += 4;
          } else if ((n[k] == 38 || n[k] == 48) && k + 2 < n.size() && n[k + 1] == 5) {
            (n[k] == 38 ? fg_ : bg_) = static_cast<Colour>(n[k + 2]);
            // The cell then holds the bare palette index, not an RGB value, so tests must compare
            // with the index.
            saw_palette_ = true;
            k += 2;
          } else {
            return false;
          }
        }
        return true;
      default:
        return false;
    }
  }

  void put(CellColours c) {
    cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = c;
    ++cells_written_;
    // At the right edge the cursor stays, so a further glyph overwrites the last cell and is
    // counted again.
    if (column_ + 1 < columns_) ++column_;  // no line wrapping
  }

  int columns_, rows_;
  std::vector<CellColours> cells_;
  int row_ = 0, column_ = 0;
  Colour fg_ = kNothing, bg_ = kNothing;
  int cells_written_ = 0;
  int colour_codes_ = 0;
  bool saw_truecolour_ = false, saw_palette_ = false;
  bool alternate_ = false, cursor_hidden_ = false;
  int sync_ = 0;
};

}  // namespace glimmora::hosts::term::testing
