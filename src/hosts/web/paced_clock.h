// The page's clock: a virtual clock (time moves only when the program waits, so its frames, uploads
// and waits are exactly those of any other run) that is held back by a limit the page moves forward
// from the browser's own time. A wait beyond the limit hands control back to the page, which resumes
// the program once the limit has moved past it.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace glimmora::hosts::web {

class PacedClock final : public platform::Clock {
 public:
  // Called when the program waits beyond the limit; returns when the page resumes it (the limit
  // may or may not have moved: the clock looks again).
  using Suspend = void (*)();

  explicit PacedClock(Suspend suspend) : suspend_(suspend) {}

  platform::Ticks now() override { return now_; }
  void wait_until(platform::Ticks t) override {
    while (t > limit_ && !unlimited_) {
      waiting_for_ = t;
      suspend_();
    }
    waiting_for_ = -1;
    if (t > now_) now_ = t;
  }
  bool is_real() const override { return false; }

  // The page's played time in milliseconds (it stops while the page is paused or hidden). The limit
  // is that time on the program's clock, counted from the point where the page started playing.
  void set_played(double milliseconds);
  // Keeps the limit where the program is now, whatever the played time says until it moves on from
  // `played_milliseconds`: the picture holds still.
  void hold_at(double played_milliseconds);
  // No limit at all: the program runs to its next key test and beyond as fast as it can.
  void set_unlimited(bool on) { unlimited_ = on; }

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
};

// Milliseconds of played time as ticks of the program's clock (truncated, never negative).
platform::Ticks ticks_from_milliseconds(double milliseconds);

}  // namespace glimmora::hosts::web
