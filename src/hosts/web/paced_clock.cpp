#include "hosts/web/paced_clock.h"

#include <algorithm>
#include <cmath>

namespace glimmora::hosts::web {

platform::Ticks ticks_from_milliseconds(double milliseconds) {
  if (!(milliseconds > 0)) return 0;  // also NaN
  // 2^62 ns is about 146 years: far beyond any page's life, and safe from overflow below.
  const double ns = std::min(milliseconds * 1e6, 4.6e18);
  return platform::from_nanoseconds(static_cast<std::int64_t>(ns));
}

void PacedClock::set_played(double milliseconds) {
  // The limit never moves back, so a wait the page has granted stays granted.
  limit_ = std::max(limit_, origin_ + ticks_from_milliseconds(milliseconds));
}

void PacedClock::hold_at(double played_milliseconds) {
  limit_ = now_;
  origin_ = now_ - ticks_from_milliseconds(played_milliseconds);
}

}  // namespace glimmora::hosts::web
