// Colour as a viewer's display shows it: the DAC's 6-bit intensities expanded to 8-bit sRGB, the
// linear light of the sRGB transfer function, relative luminance and CIE 1976 u'v' chromaticity.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/frame.h"

namespace glimmora::analysis {

// Linear light, each channel 0..1.
struct Linear {
  double r = 0, g = 0, b = 0;
};

// The sRGB transfer function, from an 8-bit value to linear light (the form the WCAG 2.x definition of
// relative luminance uses, with the IEC threshold 0.04045).
inline double linear_from_srgb(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
inline double linear_from_srgb8(std::uint8_t v) {
  return linear_from_srgb(v / 255.0);
}

// The inverse, to a 0..1 sRGB value.
inline double srgb_from_linear(double c) {
  if (c <= 0) return 0;
  if (c >= 1) return 1;
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Linear light of each of the 64 DAC intensities, expanded as the hosts expand them.
inline const std::array<double, 64>& dac_linear() {
  static const std::array<double, 64> table = [] {
    std::array<double, 64> t{};
    for (int v = 0; v < 64; ++v)
      t[static_cast<std::size_t>(v)] = linear_from_srgb8(platform::expand6(static_cast<std::uint8_t>(v)));
    return t;
  }();
  return table;
}

inline Linear linear(platform::Rgb6 c) {
  const auto& t = dac_linear();
  return {t[c.r & 63u], t[c.g & 63u], t[c.b & 63u]};
}

inline double relative_luminance(const Linear& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

// The red share R/(R+G+B) of linear light; 0 for black.
inline double red_share(const Linear& c) {
  const double sum = c.r + c.g + c.b;
  return sum > 0 ? c.r / sum : 0;
}

// CIE 1976 UCS chromaticity (u', v') of linear sRGB (D65); black takes the white point's.
struct Chromaticity {
  double u = 0, v = 0;
};
inline Chromaticity chromaticity(const Linear& c) {
  const double x = 0.4124 * c.r + 0.3576 * c.g + 0.1805 * c.b;
  const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  const double z = 0.0193 * c.r + 0.1192 * c.g + 0.9505 * c.b;
  const double d = x + 15 * y + 3 * z;
  if (d <= 1e-12) return {0.1978, 0.4683};  // D65
  return {4 * x / d, 9 * y / d};
}
inline double distance(const Chromaticity& a, const Chromaticity& b) {
  return std::hypot(a.u - b.u, a.v - b.v);
}

}  // namespace glimmora::analysis
