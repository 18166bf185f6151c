// The gentle way of showing the program: the same picture in softer colours. Every colour is shown
// with 85 % of its saturation and its relative luminance squeezed into a narrow band (dark
// entries lifted, bright ones lowered, evenly as the eye sees lightness, so that no two shown colours
// differ much in light and neighbouring colours stay apart), never as a saturated red, and no entry's
// luminance moves faster than a set rate, so that however the program changes its palette no point of
// the picture can flash. The screen fades in from black when the program opens it. Only what is shown
// changes: the program, its DAC and its trace stay the same (difference D30).
#pragma once

#include <array>
#include <cstdint>

#include "analysis/colour.h"
#include "platform/host.h"

namespace glimmora::run {

class Gentle final : public platform::PaletteFilter {
 public:
  // The band of relative luminance colours are shown in (the lightest against the darkest: a contrast
  // of 0.48), and the most a luminance moves in a refresh (a change of 0.10, the step of a flash, takes
  // 13 refreshes, so that at most three flashes fit in a second).
  static constexpr double kDarkest = 0.13, kLightest = 0.37;
  static constexpr double kStepPerRefresh = 0.008;
  static constexpr double kSaturation = 0.85;
  static constexpr double kMostRed = 0.7;                 // red share R / (R + G + B) in linear light
  static constexpr std::uint64_t kFadeInRefreshes = 140;  // two seconds

  void restart() override;
  // Goes on from the colours shown now (turned on during a run): no fade, the luminance cap from there.
  void continue_from(const std::array<platform::Rgb6, 256>& shown);
  void step(const std::array<platform::Rgb6, 256>& dac, std::uint64_t refreshes,
            std::array<platform::Rgb6, 256>& shown) override;

  // A DAC colour as shown once the screen has faded in and its luminance has caught up.
  static analysis::Linear settled(platform::Rgb6 colour);

 private:
  std::array<double, 256> luminance_{};  // as shown now
  std::uint64_t since_start_ = 0;
};

}  // namespace glimmora::run
