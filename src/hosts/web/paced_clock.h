// The page's clock: a virtual clock (time moves only when the program waits, so its frames, uploads
// and waits are exactly those of any other run) held back by a limit that follows the browser's
// animation frames. A wait beyond the limit hands control back to the page, which resumes the
// program once a later animation frame has moved the limit past it.
//
// The limit is the played time: the time between animation frames, counted while playing. So the
// program keeps its own refresh rate whatever rate the browser paints at, and catches up after a
// stalled frame. A gap longer than kLongestStep (a hidden tab, a sleeping computer) counts as
// kLongestStep: the program goes on from the present instead of racing through the time it missed
// (difference D40).
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace glimmora::hosts::web {

class PacedClock final : public platform::Clock {
 public:
  static constexpr double kLongestStep = 1000;  // milliseconds

  // Called when the program waits beyond the limit; returns when the page resumes it (the limit
  // may or may not have moved: the clock looks again).
  using Suspend = void (*)();

  explicit PacedClock(Suspend suspend) : suspend_(suspend) {}

  platform::Ticks now() override { return now_; }
  void wait_until(platform::Ticks t, const system::StopRequest& /*stop*/) override {
    while (t > limit_ && !unlimited_) {
      waiting_for_ = t;
      suspend_();
    }
    waiting_for_ = -1;
    if (t > now_) now_ = t;
  }
  bool is_real() const override { return false; }

  // An animation frame at `stamp` milliseconds (any steady clock of the page).
  void animation_frame(double stamp);
  // The time up to the next animation frame is not played (the page was hidden).
  void forget_last_frame() { last_stamp_ = -1; }

  // Playing moves the limit on with the animation frames; pausing holds it where the program is now.
  void set_playing(bool playing);
  // Holds the limit where the program is now; played time goes on from here when playing.
  void hold();
  bool playing() const { return playing_; }
  // No limit at all: the program runs as fast as it can (to its end, after Escape while paused).
  void set_unlimited(bool on) { unlimited_ = on; }

  double played() const { return played_; }
  platform::Ticks limit() const { return limit_; }
  // The time the program waits for, or -1 when it is not waiting.
  platform::Ticks waiting_for() const { return waiting_for_; }
  // True when the program would go on if resumed now.
  bool can_resume() const { return unlimited_ || (waiting_for_ >= 0 && waiting_for_ <= limit_); }

 private:
  Suspend suspend_;
  platform::Ticks now_ = 0;
  platform::Ticks limit_ = 0;
  platform::Ticks origin_ = 0;  // where played time 0 lies on the program's clock
  platform::Ticks waiting_for_ = -1;
  bool unlimited_ = false;
  bool playing_ = true;
  double played_ = 0;       // milliseconds
  double last_stamp_ = -1;  // of the last animation frame, -1 for none
};

// Milliseconds as ticks of the program's clock (truncated, never negative).
platform::Ticks ticks_from_milliseconds(double milliseconds);

}  // namespace glimmora::hosts::web
