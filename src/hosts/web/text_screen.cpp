#include "hosts/web/text_screen.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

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

ConsoleStream::ConsoleStream(TextScreen& screen) : screen_(screen) {}

void ConsoleStream::finish_escape() {
  in_escape_ = false;
  const std::string_view escape(escape_.data(), escape_size_);
  escape_size_ = 0;
  if (escape == "\x1b[0m") {
    colour_ = -1;
    return;
  }
  for (int c = 0; c < 16; ++c) {
    if (escape == platform::ansi_colour(c)) {
      colour_ = c;
      return;
    }
  }
  // Any other escape is not the console's: dropped.
}

void ConsoleStream::write(std::string_view bytes) {
  std::size_t start = 0;
  auto flush_text = [&](std::size_t end) {
    if (end <= start) return;
    const std::string_view text = bytes.substr(start, end - start);
    if (colour_ < 0) {
      screen_.write_stdout(text);
    } else {
      screen_.write_console(text, colour_);
    }
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (in_escape_) {
      if (escape_size_ < escape_.size()) escape_[escape_size_++] = c;
      // An escape ends with its final byte (a letter); one that grows too long is dropped.
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        finish_escape();
      } else if (escape_size_ == escape_.size()) {
        in_escape_ = false;
        escape_size_ = 0;
      }
      start = i + 1;
      continue;
    }
    if (c == '\x1b') {
      flush_text(i);
      in_escape_ = true;
      escape_[0] = c;
      escape_size_ = 1;
      start = i + 1;
    }
  }
  if (!in_escape_) flush_text(bytes.size());
}

}  // namespace glimmora::hosts::web
