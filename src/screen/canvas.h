// A screen that shows the program's picture from a drawing thread of its own: a window, or a window
// another program gives. The program's thread hands over pictures and never waits for the drawing;
// the drawing thread takes the latest picture when it wakes and says back whether anyone would see
// one.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "picture/picture_mailbox.h"
#include "platform/frame.h"
#include "system/wakeup.h"

namespace glimmora::screen {

class Canvas {
 public:
  Canvas() = default;
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // --- From the program's thread (one thread) ------------------------------------------------------
  // The program's display is open (graphics mode) or not.
  virtual void set_showing(bool on) = 0;
  // True while a picture would be seen. No work is worth doing otherwise.
  bool wants_frames() const { return wants_frames_.load(std::memory_order_relaxed); }
  // True (once) when the whole picture is needed again: after it could not be seen for a while.
  bool take_resend() { return resend_.exchange(false, std::memory_order_acq_rel); }
  // Hands over what the screen shows: the 320x200 indexes (nullptr: unchanged) and the DAC (nullptr:
  // unchanged). Never blocks for longer than a copy; wakes the drawing thread once until it has
  // looked.
  void publish(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>* dac);
  // Pictures put on the screen so far.
  std::uint64_t presented() const { return presented_.load(std::memory_order_acquire); }

 protected:
  // Wakes the drawing thread (through wakeup_ unless a canvas has a way of its own).
  virtual void wake();
  // Starts the drawing thread, which the run's signals never reach.
  void start_drawing(std::function<void()> body);

  // --- From the drawing thread ---------------------------------------------------------------------
  // Takes the picture handed over since the last look into current_; true when there was one.
  bool take_picture();
  // Whether a picture would be seen now; true when that is new (the whole picture is then asked for
  // again).
  bool set_wanted(bool wanted);
  void count_presented() { presented_.fetch_add(1, std::memory_order_acq_rel); }

  std::thread drawing_;
  system::Wakeup wakeup_;
  // The drawing thread's own.
  picture::PictureMailbox::Picture current_;
  bool have_picture_ = false;
  bool pixels_changed_ = false;  // the indexes differ from those last drawn

 private:
  picture::PictureMailbox mailbox_;  // locks on its own
  std::atomic<bool> wants_frames_{false};
  std::atomic<bool> resend_{false};
  std::atomic<std::uint64_t> presented_{0};
};

}  // namespace glimmora::screen
