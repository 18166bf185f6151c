// A canvas as a host of the virtual PC: shows it when the program opens its display, and hands over
// the screen at every vertical retrace when it has changed and someone would see it.
#pragma once

#include <cstdint>

#include "platform/host.h"
#include "screen/canvas.h"

namespace glimmora::screen {

class ScreenHost : public platform::Host {
 public:
  explicit ScreenHost(Canvas& canvas) : canvas_(canvas) {}

  void mode_set(platform::Screen& screen, platform::DisplayMode mode, platform::Ticks now) override;
  void retrace(platform::Screen& screen, std::uint64_t refresh) override;

  // Pictures handed to the canvas so far.
  std::uint64_t published() const { return published_; }

 private:
  Canvas& canvas_;
  bool open_ = false;
  platform::ChangeTracker seen_;  // what the canvas was last given
  std::uint64_t published_ = 0;
};

}  // namespace glimmora::screen
