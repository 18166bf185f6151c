/*
 * Turns the time since the hints were called up into a strength, draws the hint lines at that
 * strength into an image of their own, finds its place in the picture and blends it onto the
 * window's pixels. The strength scales the image's alpha, so a fade needs a new image for each
 * step while the blending stays the same. No state is kept between calls. An empty image passes
 * through harmlessly: it gets an empty place, and blending it touches no pixel.
 */
#include "hosts/window/hints.h"

#include <algorithm>
#include <array>

namespace glimmora::hosts::window {

namespace {

// Our own 5x8 glyphs (rows top to bottom, '#' lit), for the characters the hints use.
struct Glyph {
  char c;
  std::array<std::string_view, 8> rows;
};

// clang-format off
constexpr Glyph kGlyphs[] = {
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####", "....."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####.", "....."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "....."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {':', {".....", ".....", "..#..", ".....", ".....", "..#..", ".....", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", ".....", "....."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####.", "....."}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#....", ".###.", "....."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", "....."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", "....."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", "....."}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#", "....."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", "....."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "####.", "#....", "#...."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", "....."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", "....."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", "....."}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", "....."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", "....."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", "....."}},
};
// clang-format on

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
// One blank column follows each glyph and three blank rows follow each line. These sizes and the
// padding are in glyph dots, before enlargement.
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kLineHeight = kGlyphHeight + 3;
constexpr int kPadding = 6;
// The picture width per step of enlargement: the box takes up at most about half the picture.
constexpr int kWidthPerScale = 512;
constexpr std::uint32_t kTextAlpha = 255;
constexpr std::uint32_t kBoxAlpha = 160;

// A character without a glyph, such as the space, still takes up its cell. A new character in
// kHintLines therefore shows as a gap until it gets an entry in kGlyphs.
const Glyph* glyph_of(char c) {
  for (const Glyph& g : kGlyphs) {
    if (g.c == c) return &g;
  }
  return nullptr;  // a blank
}

}  // namespace

// With a hold of 3500 ms and a fade of 700 ms, 3850 ms is 350 ms into the fade and gives 256 - 350
// * 256 / 700 = 128. At 4200 ms the result is 0.
int hint_strength(std::int64_t elapsed_ms) {
  if (elapsed_ms < 0) return 0;
  if (elapsed_ms <= kHintHoldMs) return 256;
  const std::int64_t into_fade = elapsed_ms - kHintHoldMs;
  if (into_fade >= kHintFadeMs) return 0;
  return static_cast<int>(256 - into_fade * 256 / kHintFadeMs);
}

HintImage render_hints(int picture_width, int strength) {
  HintImage image;
  strength = std::clamp(strength, 0, 256);
  if (strength == 0) return image;
  std::size_t longest = 0;
  for (std::string_view line : kHintLines) longest = std::max(longest, line.size());
  // Whole steps only: 1 below 1024 pixels, 2 from 1024, 3 from 1536.
  const int scale = std::max(1, picture_width / kWidthPerScale);
  // The last character needs no gap after it, so one column comes off; the height likewise drops
  // the three rows below the last line. The longest line has 36 characters, so the box is 36 * 6 -
  // 1 + 12 = 227 dots wide and 2 * 11 - 3 + 12 = 31 high, or 454x62 pixels in a picture 1280 wide.
  const int width = (static_cast<int>(longest) * kCellWidth - 1 + 2 * kPadding) * scale;
  const int lines = static_cast<int>(std::size(kHintLines));
  const int height = (lines * kLineHeight - 3 + 2 * kPadding) * scale;
  if (width > picture_width) return image;
  image.width = width;
  image.height = height;
  // Strength 256 stands for one, so the shift leaves full alpha unchanged: 160 stays 160, and at
  // strength 128 it becomes 80.
  const auto alpha = [strength](std::uint32_t a) { return (a * static_cast<std::uint32_t>(strength)) >> 8; };
  image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), alpha(kBoxAlpha)
                                                                                              << 24);
  // Text pixels replace the box's pixels instead of being blended with them, so each pixel carries
  // a single alpha.
  const std::uint32_t text = alpha(kTextAlpha) << 24 | 0xFFFFFFu;
  for (int l = 0; l < lines; ++l) {
    const std::string_view line = kHintLines[l];
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Glyph* g = glyph_of(line[i]);
      if (!g) continue;
      const int cx = kPadding + static_cast<int>(i) * kCellWidth;
      const int cy = kPadding + l * kLineHeight;
      for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
          if (g->rows[static_cast<std::size_t>(gy)][static_cast<std::size_t>(gx)] != '#') continue;
          // Each lit dot becomes a square of scale by scale pixels. Nothing is checked against the
          // image's edges here: the size computed above from the longest line and the line count
          // is what keeps the writes inside.
          for (int sy = 0; sy < scale; ++sy) {
            const auto row =
                static_cast<std::size_t>((cy + gy) * scale + sy) * static_cast<std::size_t>(width);
            for (int sx = 0; sx < scale; ++sx)
              image.pixels[row + static_cast<std::size_t>((cx + gx) * scale + sx)] = text;
          }
        }
      }
    }
  }
  return image;
}

picture::Rect hint_place(const picture::Rect& picture, const HintImage& image) {
  if (image.empty() || image.width > picture.width || image.height > picture.height) return picture::Rect{};
  // The margin is a 24th of the picture's height, at least 4, but never more than the room left
  // over, which keeps the top edge inside. A 454x62 image in a 1280x960 picture gets a margin of
  // 40 and lies at x + 413, y + 858.
  const int margin = std::min(picture.height - image.height, std::max(4, picture.height / 24));
  return picture::Rect{picture.x + (picture.width - image.width) / 2,
                       picture.y + picture.height - image.height - margin, image.width, image.height};
}

// Nothing is clipped, and x and y must not be negative, as they are cast to size_t. The pitch
// counts pixels, not bytes.
void blend_hints(const HintImage& image, std::uint32_t* pixels, std::size_t pitch, int x, int y,
                 const picture::PixelLayout& layout) {
  for (int iy = 0; iy < image.height; ++iy) {
    std::uint32_t* row = pixels + static_cast<std::size_t>(y + iy) * pitch + static_cast<std::size_t>(x);
    const std::uint32_t* in =
        image.pixels.data() + static_cast<std::size_t>(iy) * static_cast<std::size_t>(image.width);
    for (int ix = 0; ix < image.width; ++ix) {
      const std::uint32_t src = in[ix];
      const std::uint32_t a = src >> 24;
      if (a == 0) continue;
      const std::uint32_t dst = row[ix];
      const auto channel = [&](int shift, int src_shift) {
        const std::uint32_t d = (dst >> shift) & 0xFFu;
        const std::uint32_t s = (src >> src_shift) & 0xFFu;
        // Adding 127 rounds to the nearest value. White under the box at full strength gives (255
        // * 95 + 0 + 127) / 255 = 95.
        return ((d * (255 - a) + s * a + 127) / 255) << shift;
      };
      // The image's channels sit at fixed shifts while the target's come from the layout. The old
      // pixel's remaining bits are not carried over, so layout.opaque is put in again.
      row[ix] = channel(layout.red_shift, 16) | channel(layout.green_shift, 8) |
                channel(layout.blue_shift, 0) | layout.opaque;
    }
  }
}

}  // namespace glimmora::hosts::window
