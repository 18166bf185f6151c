/*
 * Passes pictures from the program's thread to the drawing thread through a mailbox, and carries
 * back whether anyone would see them.
 */
#include "screen/canvas.h"

#include <utility>

#include "system/thread_signals.h"

namespace glimmora::screen {

void Canvas::publish(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>* dac) {
  if (mailbox_.put(pixels, dac)) wake();
}

void Canvas::wake() {
  wakeup_.call();
}

void Canvas::start_drawing(std::function<void()> body) {
  drawing_ = std::thread([body = std::move(body)] {
    system::keep_run_signals_away();
    body();
  });
}

bool Canvas::take_picture() {
  const picture::PictureMailbox::Taken taken = mailbox_.take(current_);
  if (!taken.any) return false;
  // Accumulates, so a later change of palette alone does not hide indexes still to be drawn.
  pixels_changed_ = pixels_changed_ || taken.pixels;
  have_picture_ = true;
  return true;
}

bool Canvas::set_wanted(bool wanted) {
  const bool new_now = wanted && !wants_frames_.load();
  // Changes were not published while nobody looked, so the next picture must be whole.
  if (new_now) resend_ = true;
  wants_frames_ = wanted;
  return new_now;
}

}  // namespace glimmora::screen
