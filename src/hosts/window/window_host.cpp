#include "hosts/window/window_host.h"

namespace glimmora::hosts::window {

void WindowHost::mode_set(platform::Screen& /*screen*/, platform::DisplayMode mode, platform::Ticks /*now*/) {
  if (mode == platform::DisplayMode::Graphics && !open_) {
    display_.show();
    open_ = true;
    seen_.forget();
  } else if (mode == platform::DisplayMode::Text && open_) {
    display_.hide();
    open_ = false;
  }
}

void WindowHost::retrace(platform::Screen& screen, std::uint64_t /*refresh*/) {
  if (!open_ || !display_.wants_frames()) return;  // nobody would see it: no work at all
  if (screen.mode() != platform::DisplayMode::Graphics) return;
  if (display_.take_resend()) seen_.forget();
  const platform::Changes changes = seen_.look(screen);
  if (!changes.any()) return;
  const platform::Frame& frame = screen.look();
  display_.publish(changes.pixels ? frame.pixels.data() : nullptr, changes.palette ? &frame.dac : nullptr);
  ++published_;
}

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
