// The window as a host of the virtual PC: a screen host (the window shown when the program opens its
// display, the screen handed over at every vertical retrace when it has changed) that also brings the
// window's keys to the keyboard when the program looks for them.
#pragma once

#include "hosts/window/display.h"
#include "platform/host.h"
#include "screen/screen_host.h"

namespace glimmora::hosts::window {

class WindowHost final : public screen::ScreenHost {
 public:
  explicit WindowHost(Display& display) : ScreenHost(display), display_(display) {}

  void poll_keys(platform::Keyboard& keyboard) override;

 private:
  Display& display_;
};

}  // namespace glimmora::hosts::window
