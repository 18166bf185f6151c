#include "hosts/web/text_screen.h"

#include <algorithm>

namespace glimmora::hosts::web {

void TextScreen::clear() {
  cells_.fill(Cell{});
  row_ = 0;
  column_ = 0;
  ++version_;
}

void TextScreen::line_feed() {
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  // The bottom line: everything moves up one line and a blank line comes in.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{});
}

void TextScreen::put(std::uint8_t character, int colour) {
  Cell& cell = cells_[static_cast<std::size_t>(row_ * kColumns + column_)];
  cell.character = character;
  if (colour >= 0) cell.colour = static_cast<std::uint8_t>(colour & 15);
  if (++column_ == kColumns) {
    column_ = 0;
    line_feed();
  }
}

void TextScreen::write_stdout(std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\n':  // the C library's text mode: carriage return, line feed
        column_ = 0;
        line_feed();
        break;
      case '\r':
        column_ = 0;
        break;
      case '\b':
        column_ = std::max(column_ - 1, 0);
        break;
      case '\a':
        break;
      case '\t':
        do put(' ', -1);
        while (column_ % 8 != 0);
        break;
      default:
        put(static_cast<std::uint8_t>(c), -1);
    }
  }
  ++version_;
}

void TextScreen::write_console(std::string_view text, int colour) {
  for (const char c : text) {
    switch (c) {
      case '\n':  // direct console output: down one line, same column
        line_feed();
        break;
      case '\r':
        column_ = 0;
        break;
      case '\b':
        column_ = std::max(column_ - 1, 0);
        break;
      case '\a':
        break;
      default:
        put(static_cast<std::uint8_t>(c), colour);
    }
  }
  ++version_;
}

}  // namespace glimmora::hosts::web
