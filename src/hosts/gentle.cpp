#include "hosts/gentle.h"

#include <algorithm>
#include <cmath>

namespace glimmora::hosts {

namespace {

using analysis::Linear;

platform::Rgb6 to_dac(const Linear& c) {
  const auto channel = [](double v) {
    return static_cast<std::uint8_t>(std::lround(analysis::srgb_from_linear(v) * 63.0));
  };
  return {channel(c.r), channel(c.g), channel(c.b)};
}

Linear scaled(const Linear& c, double k) {
  return {std::clamp(c.r * k, 0.0, 1.0), std::clamp(c.g * k, 0.0, 1.0), std::clamp(c.b * k, 0.0, 1.0)};
}

}  // namespace

Linear Gentle::settled(platform::Rgb6 colour) {
  const Linear c = analysis::linear(colour);
  const double y = analysis::relative_luminance(c);
  // The band, spread evenly over the lightness the eye sees (the sRGB encoding of luminance).
  const double dark = analysis::srgb_from_linear(kDarkest), light = analysis::srgb_from_linear(kLightest);
  const double target = analysis::linear_from_srgb(dark + (light - dark) * analysis::srgb_from_linear(y));
  // Towards the grey of the same luminance (the weights of luminance add up to 1), then to the band.
  Linear soft{y + kSaturation * (c.r - y), y + kSaturation * (c.g - y), y + kSaturation * (c.b - y)};
  soft = y > 0 ? scaled(soft, target / y) : Linear{target, target, target};
  // No saturated red: towards the grey until the red share is down to kMostRed.
  const double sum = soft.r + soft.g + soft.b;
  if (sum > 0 && soft.r / sum > kMostRed) {
    const double g = analysis::relative_luminance(soft);
    const double k = (3 * kMostRed - 1) * g / (soft.r - g - kMostRed * (sum - 3 * g));
    soft = {g + k * (soft.r - g), g + k * (soft.g - g), g + k * (soft.b - g)};
  }
  return soft;
}

void Gentle::restart() {
  luminance_.fill(0);
  since_start_ = 0;
}

void Gentle::continue_from(const std::array<platform::Rgb6, 256>& shown) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    luminance_[i] = analysis::relative_luminance(analysis::linear(shown[i]));
  }
  since_start_ = kFadeInRefreshes;
}

void Gentle::step(const std::array<platform::Rgb6, 256>& dac, std::uint64_t refreshes,
                  std::array<platform::Rgb6, 256>& shown) {
  since_start_ += refreshes;
  const double fade = std::min(1.0, static_cast<double>(since_start_) / kFadeInRefreshes);
  const double most = kStepPerRefresh * static_cast<double>(refreshes);
  for (std::size_t i = 0; i < dac.size(); ++i) {
    const Linear c = settled(dac[i]);
    const double y = analysis::relative_luminance(c);
    const double target = y * fade;
    luminance_[i] += std::clamp(target - luminance_[i], -most, most);
    shown[i] = to_dac(scaled(c, y > 0 ? luminance_[i] / y : 0));
  }
}

}  // namespace glimmora::hosts
