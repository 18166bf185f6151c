/*
 * Follows the display mode and, at each retrace, publishes only what changed since the canvas was
 * last given a picture.
 */
#include "screen/screen_host.h"

namespace glimmora::screen {

void ScreenHost::mode_set(platform::Screen& /*screen*/, platform::DisplayMode mode, platform::Ticks /*now*/) {
  const bool graphics = mode == platform::DisplayMode::Graphics;
  if (graphics == open_) return;
  canvas_.set_showing(graphics);
  open_ = graphics;
  if (graphics) seen_.forget();
}

void ScreenHost::retrace(platform::Screen& screen, std::uint64_t /*refresh*/) {
  if (!open_ || !canvas_.wants_frames()) return;  // nobody would see it: no work at all
  if (screen.mode() != platform::DisplayMode::Graphics) return;
  // Taken only after the checks above, because taking clears the request and an early return would
  // lose it.
  if (canvas_.take_resend()) seen_.forget();
  const platform::Changes changes = seen_.look(screen);
  if (!changes.any()) return;
  const platform::Frame& frame = screen.look();
  // A fade that changes only the palette passes nullptr for the pixels.
  canvas_.publish(changes.pixels ? frame.pixels.data() : nullptr, changes.palette ? &frame.dac : nullptr);
  ++published_;
}

}  // namespace glimmora::screen
