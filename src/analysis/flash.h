// Flashes and striped patterns in the picture as a viewer sees it, measured the way the WCAG 2.x
// general flash and red flash thresholds define them, on the 320x200 picture shown at 1024x768 (4:3,
// the size the thresholds' 10-degree field is given for: 341x256).
//
// Definitions, as measured here:
// - Relative luminance: of the 8-bit sRGB colour the DAC's 6-bit intensities expand to, linearised with
//   the sRGB transfer function, 0.2126 R + 0.7152 G + 0.0722 B.
// - A transition: the luminance of a point of the picture moves by 0.10 or more from its last extreme
//   in the other direction (or from its lowest or highest value so far, before the first one), with the
//   darker of the two states below 0.80. A general flash is a pair of opposing transitions.
// - A red transition: the colour moves to or from a saturated red (R / (R + G + B) >= 0.8 in linear
//   light) and its CIE 1976 u'v' chromaticity moves by more than 0.2 from the state it left (the last
//   state of the other kind, or the last red one). A red flash is a pair of them.
// - A one-second window ending at a picture: a point flashes too often in it when it has more than six
//   transitions (more than three flashes) in it. The flashing area of the window is the largest share
//   of a 341x256 field (placed anywhere on the 1024x768 picture) covered by such points. The run passes
//   when that share stays below 25 % in every window.
// - A striped pattern: along a row of the picture across a field's width (341 of 1024 columns, 107
//   pixels) or a column across its height (256 of 768 rows, 67 pixels), stripes are told apart by the
//   same 0.10 luminance step; light/dark pairs are half the stripes. Its contrast is Michelson's,
//   (Lmax - Lmin) / (Lmax + Lmin) over the span. A pattern of more than five pairs with a contrast of 0.5
//   or more counts as a high-contrast striped pattern. Patterns are looked at five times a second.
//
// Where these definitions leave a choice, the stricter or the plainer one is taken (difference D48).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/frame.h"

namespace glimmora::analysis {

inline constexpr double kLuminanceStep = 0.10;
inline constexpr double kDarkerBelow = 0.80;
inline constexpr double kRedShare = 0.8;
inline constexpr double kRedChromaticityStep = 0.2;
inline constexpr int kTransitionsAllowed = 6;  // three flashes a second
inline constexpr double kFieldShareAllowed = 0.25;
inline constexpr int kPatternPairsAllowed = 5;
inline constexpr double kPatternContrast = 0.5;
inline constexpr double kPatternInterval = 0.2;  // seconds between looks at the patterns

inline constexpr int kViewWidth = 1024, kViewHeight = 768;
inline constexpr int kFieldWidth = 341, kFieldHeight = 256;

using Mask = std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight>;

// The largest share of a 341x256 field, placed anywhere on the 1024x768 picture, covered by the pixels
// set in `mask` (each pixel of the 320x200 picture covers 3.2 x 3.84 points of the 1024x768 one).
double largest_field_share(const Mask& mask);

struct FlashFigures {
  double flashes_per_second = 0;  // the most at any point in any one-second window (transitions / 2)
  double window_end = 0;          // the end of the worst window (seconds of display time)
  double field_share = 0;         // flashing area of the worst window, as a share of a field
  bool passes() const { return field_share < kFieldShareAllowed; }
};

struct PatternFigures {
  int pairs = 0;        // light/dark pairs across a field
  double contrast = 0;  // Michelson contrast over them
  double at = 0;        // when (seconds of display time)
  bool high_contrast() const { return pairs > kPatternPairsAllowed && contrast >= kPatternContrast; }
};

struct Figures {
  double from = 0, to = 0;  // seconds of display time
  FlashFigures general, red;
  PatternFigures pattern;
  int colours = 0;  // distinct colours on screen, the median over the looks at the patterns
  bool passes() const { return general.passes() && red.passes() && !pattern.high_contrast(); }
};

class Analyzer {
 public:
  Analyzer();
  ~Analyzer();
  Analyzer(const Analyzer&) = delete;
  Analyzer& operator=(const Analyzer&) = delete;

  // The screen shows `frame` from display time `seconds` on; times never go back.
  void show(double seconds, const platform::Frame& frame);
  // Ends the current part (a scene) at `seconds` and returns its figures; the next one starts there.
  Figures cut(double seconds);
  // The whole run up to `seconds`.
  Figures whole(double seconds) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimmora::analysis
