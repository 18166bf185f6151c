// The window as a host of the virtual PC: shows the window when the program opens its display,
// hands over the screen at every vertical retrace when it has changed, and brings the window's keys
// to the keyboard when the program looks for them.
#pragma once

#include <cstdint>

#include "hosts/window/display.h"
#include "platform/host.h"

namespace glimmora::hosts::window {

class WindowHost final : public platform::Host {
 public:
  explicit WindowHost(Display& display) : display_(display) {}

  void mode_set(platform::Screen& screen, platform::DisplayMode mode, platform::Ticks now) override;
  void retrace(platform::Screen& screen, std::uint64_t refresh) override;
  void poll_keys(platform::Keyboard& keyboard) override;

  // Pictures handed to the display so far.
  std::uint64_t published() const { return published_; }

 private:
  Display& display_;
  bool open_ = false;
  platform::ChangeTracker seen_;  // what the display was last given
  std::uint64_t published_ = 0;
};

}  // namespace glimmora::hosts::window
