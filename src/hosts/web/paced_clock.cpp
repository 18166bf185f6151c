#include "hosts/web/paced_clock.h"

#include <algorithm>

namespace glimmora::hosts::web {

platform::Ticks ticks_from_milliseconds(double milliseconds) {
  if (!(milliseconds > 0)) return 0;  // also NaN
  // 2^62 ns is about 146 years: far beyond any page's life, and safe from overflow below.
  const double ns = std::min(milliseconds * 1e6, 4.6e18);
  return platform::from_nanoseconds(static_cast<std::int64_t>(ns));
}

void PacedClock::animation_frame(double stamp) {
  const double last = last_stamp_;
  last_stamp_ = stamp;
  if (!playing_ || last < 0 || !(stamp > last)) return;
  played_ += std::min(stamp - last, kLongestStep);
  // The limit never moves back while playing, so a wait the page has granted stays granted.
  limit_ = std::max(limit_, origin_ + ticks_from_milliseconds(played_));
}

void PacedClock::set_playing(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  if (!playing) hold();
}

void PacedClock::hold() {
  limit_ = now_;
  origin_ = now_ - ticks_from_milliseconds(played_);
}

}  // namespace glimmora::hosts::web
