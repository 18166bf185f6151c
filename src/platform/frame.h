// What a host sees of the PC: one picture of the screen at a vertical retrace.
#pragma once

#include <array>
#include <cstdint>

namespace glimmora::platform {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

// One DAC entry: 6-bit intensities, 0..63.
struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// Expands a 6-bit DAC intensity to 8 bits (0 -> 0, 63 -> 255), replicating the top bits into the
// bottom ones as the DAC's output does on a modern 8-bit display.
constexpr std::uint8_t expand6(std::uint8_t v) {
  return static_cast<std::uint8_t>(((v & 63u) << 2) | ((v & 63u) >> 4));
}
constexpr Rgb8 expand6(Rgb6 c) {
  return Rgb8{expand6(c.r), expand6(c.g), expand6(c.b)};
}

enum class DisplayMode : std::uint8_t {
  Text,      // 80x25 text: nothing to show
  Graphics,  // 320x200, 256 colours
};

// The 320x200 picture of palette indexes seen from the CRTC start address, and the 256 DAC colours.
struct Frame {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::array<Rgb6, 256> dac{};
};

}  // namespace glimmora::platform
