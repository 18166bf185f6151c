// The keys shown over the picture in the window, for a person who started the program without a
// terminal and has no other way to learn how to leave.
//
// The hints are drawn by the window onto what it presents, after the picture is scaled: never into
// the program's frame, so traces and recordings never contain them. They show for the first seconds
// after the window appears and again whenever the pointer moves, then fade out (difference D35).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "picture/layout.h"
#include "picture/scaler.h"

namespace glimmora::hosts::window {

// The lines of text the hints show.
inline constexpr std::string_view kHintLines[] = {"Esc: leave   1: next scene",
                                                  "Space: pause   F11/Alt+Enter: window"};

// How long the hints stay at full strength after they were called up, and how long they then take to
// fade out (milliseconds).
inline constexpr std::int64_t kHintHoldMs = 3500;
inline constexpr std::int64_t kHintFadeMs = 700;

// The hints' strength `elapsed_ms` after they were called up: 256 (full) while held, falling to 0
// through the fade, 0 after it (and 0 for a negative time).
int hint_strength(std::int64_t elapsed_ms);

// The hints as an image of 0xAARRGGBB pixels (not premultiplied), sized for a picture `picture_width`
// pixels wide at full strength `strength` (0..256): a semi-transparent dark box with light text,
// its glyphs enlarged by whole multiples as the picture grows. Empty (0x0) when strength is 0 or
// the picture is too small to hold it.
struct HintImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool empty() const { return width == 0 || height == 0; }
};
HintImage render_hints(int picture_width, int strength);

// Where the hints go within `picture`: centred horizontally, near its bottom edge; always inside it.
picture::Rect hint_place(const picture::Rect& picture, const HintImage& image);

// Blends `image` onto 32-bit pixels of `layout` (rows `pitch` pixels apart) with its top-left corner at
// (x, y) of that buffer. The caller makes sure it fits.
void blend_hints(const HintImage& image, std::uint32_t* pixels, std::size_t pitch, int x, int y,
                 const picture::PixelLayout& layout);

}  // namespace glimmora::hosts::window
