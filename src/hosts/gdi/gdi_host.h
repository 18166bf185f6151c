// The GDI window as a host of the virtual PC: a screen host (the windows shown when the program opens
// its display, the screen handed over at every vertical retrace when it has changed) that also brings
// the windows' keys to the keyboard when the program looks for them.
#pragma once

#include "hosts/gdi/display.h"
#include "screen/screen_host.h"

namespace glimmora::hosts::gdi {

class GdiHost final : public screen::ScreenHost {
 public:
  explicit GdiHost(Display& display) : ScreenHost(display), display_(display) {}

  void poll_keys(platform::Keyboard& keyboard) override {
    platform::KeyCodes keys[32];
    for (;;) {
      const int n = display_.take_keys(keys, 32);
      // A full keyboard buffer drops keys, as a PC's does.
      for (int i = 0; i < n; ++i) platform::push_key(keyboard, keys[i]);
      if (n < 32) break;
    }
  }

 private:
  Display& display_;
};

}  // namespace glimmora::hosts::gdi
