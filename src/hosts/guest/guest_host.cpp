#include "hosts/guest/guest_host.h"

namespace glimmora::hosts::guest {

void GuestHost::mode_set(platform::Screen& /*screen*/, platform::DisplayMode mode, platform::Ticks /*now*/) {
  const bool graphics = mode == platform::DisplayMode::Graphics;
  if (graphics == open_) return;
  open_ = graphics;
  if (graphics) seen_.forget();
  guest_.set_showing(graphics);
}

void GuestHost::retrace(platform::Screen& screen, std::uint64_t /*refresh*/) {
  if (!open_ || !guest_.wants_frames()) return;  // nobody would see it: no work at all
  if (screen.mode() != platform::DisplayMode::Graphics) return;
  if (guest_.take_resend()) seen_.forget();
  const platform::Changes changes = seen_.look(screen);
  if (!changes.any()) return;
  const platform::Frame& frame = screen.look();
  guest_.publish(changes.pixels ? frame.pixels.data() : nullptr, changes.palette ? &frame.dac : nullptr);
}

}  // namespace glimmora::hosts::guest
