#include "run/gentle.h"

#include <algorithm>
#include <cmath>

namespace glimmora::run {

namespace {

using analysis::Linear;

platform::Rgb6 to_dac(const Linear& c) {
  const auto channel = [](double v) {
    return static_cast<std::uint8_t>(std::lround(analysis::srgb_from_linear(v) * 63.0));
  };
  return {channel(c.r), channel(c.g), channel(c.b)};
}

// `c` (of luminance y) brought to luminance `target`: scaled, and where a channel would pass full
// intensity, moved towards the grey of that luminance instead, so that the luminance is kept.
Linear with_luminance(const Linear& c, double y, double target) {
  if (y <= 0) return {target, target, target};
  const double k = target / y;
  Linear s{c.r * k, c.g * k, c.b * k};
  const double most = std::max({s.r, s.g, s.b});
  if (most > 1) {
    const double toward = (1 - target) / (most - target);
    s = {target + toward * (s.r - target), target + toward * (s.g - target),
         target + toward * (s.b - target)};
  }
  return {std::clamp(s.r, 0.0, 1.0), std::clamp(s.g, 0.0, 1.0), std::clamp(s.b, 0.0, 1.0)};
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
  soft = with_luminance(soft, y, target);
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
    shown[i] = to_dac(with_luminance(c, y, luminance_[i]));
  }
}

}  // namespace glimmora::run
