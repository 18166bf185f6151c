// The 80x25 colour text screen as the DOS console kept it: characters with their text colour, a
// cursor, and the two ways text reached it. Standard output went through DOS, which turned each line
// feed into carriage return and line feed and left the colours of the cells as they were; the console
// output of the program goes to the screen as it is, in the current text colour.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace glimmora::hosts::web {

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr std::uint8_t kDefaultColour = 7;  // light grey, as the BIOS clears the screen

  struct Cell {
    std::uint8_t character = ' ';  // code page 437
    std::uint8_t colour = kDefaultColour;
  };

  TextScreen() { clear(); }

  // The mode set to text: a cleared screen with the cursor at the top left.
  void clear();
  void write_stdout(std::string_view text);
  void write_console(std::string_view text, int colour);
  // Either, as the console tells a host its text: `colour` 0..15 for console output, -1 for standard
  // output.
  void write(std::string_view text, int colour) {
    if (colour < 0) {
      write_stdout(text);
    } else {
      write_console(text, colour);
    }
  }

  const std::array<Cell, kColumns * kRows>& cells() const { return cells_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  // Bumped by every change.
  std::uint32_t version() const { return version_; }

 private:
  void put(std::uint8_t character, int colour);  // colour < 0: the cell keeps its colour
  void line_feed();

  std::array<Cell, kColumns * kRows> cells_{};
  int row_ = 0;
  int column_ = 0;
  std::uint32_t version_ = 0;
};

}  // namespace glimmora::hosts::web
