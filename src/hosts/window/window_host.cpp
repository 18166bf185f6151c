#include "hosts/window/window_host.h"

namespace glimmora::hosts::window {

void WindowHost::poll_keys(platform::Keyboard& keyboard) {
  Display::Key keys[32];
  for (;;) {
    const int n = display_.take_keys(keys, 32);
    for (int i = 0; i < n; ++i) {
      if (keys[i].extended) {
        keyboard.push_extended(keys[i].code);
      } else {
        keyboard.push(keys[i].code);
      }
    }
    if (n < 32) break;
  }
}

}  // namespace glimmora::hosts::window
