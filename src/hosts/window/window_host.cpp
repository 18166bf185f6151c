#include "hosts/window/window_host.h"

namespace glimmora::hosts::window {

void WindowHost::poll_keys(platform::Keyboard& keyboard) {
  platform::KeyCodes keys[32];
  for (;;) {
    const int n = display_.take_keys(keys, 32);
    // A full keyboard buffer drops keys, as a PC's does.
    for (int i = 0; i < n; ++i) platform::push_key(keyboard, keys[i]);
    if (n < 32) break;
  }
}

}  // namespace glimmora::hosts::window
