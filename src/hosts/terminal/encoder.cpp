#include "hosts/terminal/encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace glimmora::hosts::term {
namespace {

constexpr Colour kUnknown = 0xFFFFFFFFu;  // never a colour of either mode
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int cube_step(int v) {
  if (v < 48) return 0;
  if (v < 115) return 1;
  return (v - 35) / 40;
}

int distance2(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

std::size_t digits(std::uint32_t v) {
  return v >= 100 ? 3 : v >= 10 ? 2 : 1;
}

void append_number(std::uint32_t v, std::string& out) {
  char buffer[10];
  std::size_t n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(buffer[--n]);
}

// The glyphs a cell can be drawn with, and how many bytes each takes in UTF-8.
constexpr std::string_view kUpperHalf = "\xE2\x96\x80";  // U+2580: foreground above, background below
constexpr std::string_view kLowerHalf = "\xE2\x96\x84";  // U+2584: background above, foreground below
constexpr std::string_view kFullBlock = "\xE2\x96\x88";  // U+2588: all foreground

}  // namespace

std::uint8_t nearest_256(Colour c) {
  const int r = red(c), g = green(c), b = blue(c);
  const int cr = cube_step(r), cg = cube_step(g), cb = cube_step(b);
  const int cube_distance =
      distance2(r, g, b, kCubeLevels[static_cast<std::size_t>(cr)], kCubeLevels[static_cast<std::size_t>(cg)],
                kCubeLevels[static_cast<std::size_t>(cb)]);
  const int mean = (r + g + b) / 3;
  const int grey = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const int level = 8 + 10 * grey;
  const int grey_distance = distance2(r, g, b, level, level, level);
  if (grey_distance < cube_distance) return static_cast<std::uint8_t>(232 + grey);
  return static_cast<std::uint8_t>(16 + 36 * cr + 6 * cg + cb);
}

Colour colour_of_256(std::uint8_t index) {
  if (index >= 232) {
    const auto v = static_cast<Colour>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  const int i = std::max(index - 16, 0);
  return static_cast<Colour>(kCubeLevels[static_cast<std::size_t>(i / 36)]) << 16 |
         static_cast<Colour>(kCubeLevels[static_cast<std::size_t>(i / 6 % 6)]) << 8 |
         static_cast<Colour>(kCubeLevels[static_cast<std::size_t>(i % 6)]);
}

namespace {

// The 4x4 ordered-dither thresholds (a Bayer matrix), 0..15.
constexpr std::array<std::array<int, 4>, 4> kBayer = {
    {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

// Of the two levels `low` <= v <= `high`: `high` where v's place between them exceeds the threshold.
bool take_high(int v, int low, int high, int threshold) {
  return high > low && (v - low) * 32 > (2 * threshold + 1) * (high - low);
}

// The cube step of a channel, dithered.
int dithered_step(int v, int threshold) {
  int k = 0;
  while (k < 5 && kCubeLevels[static_cast<std::size_t>(k + 1)] <= v) ++k;
  if (k == 5) return 5;
  return take_high(v, kCubeLevels[static_cast<std::size_t>(k)], kCubeLevels[static_cast<std::size_t>(k + 1)],
                   threshold)
             ? k + 1
             : k;
}

}  // namespace

std::uint8_t dithered_256(Colour c, int x, int y) {
  const int threshold = kBayer[static_cast<std::size_t>(y & 3)][static_cast<std::size_t>(x & 3)];
  const int spread = std::max({red(c), green(c), blue(c)}) - std::min({red(c), green(c), blue(c)});
  // The ramp's finer steps for greys; any other colour mixes from the cube, whose pattern averages
  // to the colour itself.
  if (spread <= 10 && nearest_256(c) >= 232) {
    // The grey ramp (8, 18 .. 238), with black and white of the cube at its ends.
    const int mean = (red(c) + green(c) + blue(c)) / 3;
    if (mean < 8) return take_high(mean, 0, 8, threshold) ? 232 : 16;
    if (mean >= 238) return take_high(mean, 238, 255, threshold) ? 231 : 255;
    const int k = (mean - 8) / 10;
    return static_cast<std::uint8_t>(232 + k + (take_high(mean, 8 + 10 * k, 18 + 10 * k, threshold) ? 1 : 0));
  }
  return static_cast<std::uint8_t>(16 + 36 * dithered_step(red(c), threshold) +
                                   6 * dithered_step(green(c), threshold) +
                                   dithered_step(blue(c), threshold));
}

Encoder::Encoder(ColourMode mode, int tolerance)
    : mode_(mode), tolerance_(mode == ColourMode::TrueColour ? std::max(tolerance, 0) : 0) {
  if (mode == ColourMode::Auto)
    throw std::invalid_argument("the terminal's colour mode is chosen before it draws");
  invalidate();
}

void Encoder::resize(int columns, int rows) {
  columns_ = std::max(columns, 1);
  rows_ = std::max(rows, 1);
  invalidate();
}

void Encoder::invalidate() {
  screen_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), {kUnknown, kUnknown});
  pen_ = {kUnknown, kUnknown};
  cursor_row_ = cursor_column_ = -1;
}

bool Encoder::close(Colour shown, Colour wanted) const {
  if (shown == wanted) return true;
  // Black is always exact: the bars around the picture and a faded-out screen are black, not nearly.
  if (tolerance_ == 0 || shown == kUnknown || wanted == 0) return false;
  return std::abs(red(shown) - red(wanted)) <= tolerance_ &&
         std::abs(green(shown) - green(wanted)) <= tolerance_ &&
         std::abs(blue(shown) - blue(wanted)) <= tolerance_;
}

std::size_t Encoder::code_length(Colour key) const {
  // "38;2;R;G;B" or "38;5;N"
  if (mode_ == ColourMode::Palette256) return 5 + digits(key);
  return 7 + digits(key >> 16 & 0xFF) + digits(key >> 8 & 0xFF) + digits(key & 0xFF);
}

void Encoder::append_code_body(Colour key, bool background, std::string& out) const {
  out += background ? "48;" : "38;";
  if (mode_ == ColourMode::Palette256) {
    out += "5;";
    append_number(key, out);
  } else {
    out += "2;";
    append_number(key >> 16 & 0xFF, out);
    out.push_back(';');
    append_number(key >> 8 & 0xFF, out);
    out.push_back(';');
    append_number(key & 0xFF, out);
  }
}

std::string Encoder::colour_code(Colour key, bool background) const {
  std::string out = "\x1b[";
  append_code_body(key, background, out);
  out.push_back('m');
  return out;
}

std::size_t Encoder::colours_cost(const Pen& pen, Colour fg, Colour bg) const {
  const bool set_fg = pen.fg != fg, set_bg = pen.bg != bg;
  if (!set_fg && !set_bg) return 0;
  // ESC [ ... m, with ';' between two codes.
  return 3 + (set_fg ? code_length(fg) : 0) + (set_bg ? code_length(bg) : 0) + (set_fg && set_bg ? 1 : 0);
}

void Encoder::append_colours(Pen& pen, Colour fg, Colour bg, std::string& out) const {
  const bool set_fg = pen.fg != fg, set_bg = pen.bg != bg;
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) append_code_body(fg, false, out);
  if (set_fg && set_bg) out.push_back(';');
  if (set_bg) append_code_body(bg, true, out);
  out.push_back('m');
  pen = {fg, bg};
}

CellColours Encoder::emit_cell(CellColours wanted, Pen& pen, std::string& out) const {
  const Colour top = wanted.top, bottom = wanted.bottom;
  // A colour already set is kept while it is close enough to the one wanted.
  auto keep = [&](Colour current, Colour target) { return close(current, target) ? current : target; };

  enum Glyph { Space, Upper, Lower, Full };
  struct Option {
    Glyph glyph;
    Colour fg, bg;
    std::size_t cost;
  };
  Option best{Upper, keep(pen.fg, top), keep(pen.bg, bottom), 0};
  best.cost = 3 + colours_cost(pen, best.fg, best.bg);
  auto consider = [&](Glyph glyph, Colour fg, Colour bg, std::size_t glyph_bytes) {
    const std::size_t cost = glyph_bytes + colours_cost(pen, fg, bg);
    if (cost < best.cost) best = {glyph, fg, bg, cost};
  };
  {
    const Colour fg = keep(pen.fg, bottom), bg = keep(pen.bg, top);
    consider(Lower, fg, bg, 3);
  }
  // One colour for both halves: the background under a space, or the foreground of a full block.
  if (close(pen.bg, top) && close(pen.bg, bottom)) {
    consider(Space, pen.fg, pen.bg, 1);
  } else if (close(top, bottom)) {
    consider(Space, pen.fg, top, 1);
  }
  if (close(pen.fg, top) && close(pen.fg, bottom)) {
    consider(Full, pen.fg, pen.bg, 3);
  } else if (close(top, bottom)) {
    consider(Full, top, pen.bg, 3);
  }

  append_colours(pen, best.fg, best.bg, out);
  switch (best.glyph) {
    case Space:
      out.push_back(' ');
      return {best.bg, best.bg};
    case Upper:
      out += kUpperHalf;
      return {best.fg, best.bg};
    case Lower:
      out += kLowerHalf;
      return {best.bg, best.fg};
    case Full:
      out += kFullBlock;
      return {best.fg, best.fg};
  }
  return {best.fg, best.bg};
}

void Encoder::move_to(int row, int column, std::string& out) {
  auto forward_length = [](int n) -> std::size_t {
    if (n == 0) return 0;
    return n == 1 ? 3 : 3 + digits(static_cast<std::uint32_t>(n));
  };
  auto append_forward = [](int n, std::string& s) {
    if (n == 0) return;
    s += "\x1b[";
    if (n > 1) append_number(static_cast<std::uint32_t>(n), s);
    s.push_back('C');
  };
  if (cursor_row_ == row && cursor_column_ <= column && cursor_column_ >= 0) {
    append_forward(column - cursor_column_, out);
  } else {
    // Absolute: ESC [ row ; column H (parts that are 1 left out), or down with CR LF and then forward.
    const auto r = static_cast<std::uint32_t>(row + 1), c = static_cast<std::uint32_t>(column + 1);
    const std::size_t absolute = 3 + (r > 1 || c > 1 ? digits(r) : 0) + (c > 1 ? 1 + digits(c) : 0);
    const bool can_go_down = cursor_row_ >= 0 && cursor_row_ < row;
    const std::size_t down =
        can_go_down ? 1 + static_cast<std::size_t>(row - cursor_row_) + forward_length(column) : absolute + 1;
    if (down < absolute) {
      out.push_back('\r');
      out.append(static_cast<std::size_t>(row - cursor_row_), '\n');
      append_forward(column, out);
    } else {
      out += "\x1b[";
      if (r > 1 || c > 1) append_number(r, out);
      if (c > 1) {
        out.push_back(';');
        append_number(c, out);
      }
      out.push_back('H');
    }
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void Encoder::encode(const std::vector<CellColours>& cells, std::string& out) {
  const auto count = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
  if (cells.size() != count) return;
  const std::vector<CellColours>* wanted = &cells;
  if (mode_ == ColourMode::Palette256) {
    keys_.resize(count);
    for (int row = 0; row < rows_; ++row) {
      for (int column = 0; column < columns_; ++column) {
        const std::size_t i = static_cast<std::size_t>(row * columns_ + column);
        keys_[i] = {dithered_256(cells[i].top, column, 2 * row),
                    dithered_256(cells[i].bottom, column, 2 * row + 1)};
      }
    }
    wanted = &keys_;
  }
  auto changed = [&](std::size_t i) {
    return !close(screen_[i].top, (*wanted)[i].top) || !close(screen_[i].bottom, (*wanted)[i].bottom);
  };

  const std::size_t start = out.size();
  static constexpr std::string_view kBeginUpdate = "\x1b[?2026h";  // synchronized output: drawn at once
  static constexpr std::string_view kEndUpdate = "\x1b[?2026l";
  out += kBeginUpdate;
  bool any = false;
  for (int row = 0; row < rows_; ++row) {
    const std::size_t line = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
    for (int column = 0; column < columns_; ++column) {
      const std::size_t i = line + static_cast<std::size_t>(column);
      if (!changed(i)) continue;
      any = true;
      // A few unchanged cells between two changed ones may cost less drawn again than skipped.
      if (cursor_row_ == row && cursor_column_ >= 0 && cursor_column_ < column) {
        const int skip = column - cursor_column_;
        const std::size_t move_cost = skip == 1 ? 3 : 3 + digits(static_cast<std::uint32_t>(skip));
        if (static_cast<std::size_t>(skip) < move_cost) {
          gap_.clear();
          Pen pen = pen_;
          std::array<CellColours, 8> shown{};  // skip < move_cost <= 3 + digits
          for (int c = cursor_column_; c < column; ++c) {
            shown[static_cast<std::size_t>(c - cursor_column_)] =
                emit_cell((*wanted)[line + static_cast<std::size_t>(c)], pen, gap_);
          }
          if (gap_.size() < move_cost) {
            out += gap_;
            pen_ = pen;
            for (std::size_t k = 0; k < static_cast<std::size_t>(skip); ++k) {
              screen_[line + static_cast<std::size_t>(cursor_column_) + k] = shown[k];
            }
            cursor_column_ = column;
          }
        }
      }
      move_to(row, column, out);
      screen_[i] = emit_cell((*wanted)[i], pen_, out);
      // After the last column the cursor stays there (no wrapping); do not count on it.
      cursor_column_ = column + 1 < columns_ ? column + 1 : -1;
    }
  }
  if (!any) {
    out.resize(start);
    return;
  }
  out += kEndUpdate;
}

}  // namespace glimmora::hosts::term
