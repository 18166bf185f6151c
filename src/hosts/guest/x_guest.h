// Drawing into another program's X window with plain Xlib, on a thread of its own.
//
// SDL is not used here: SDL 2 selects no events on a window it did not make (so it would not learn
// that the window was resized or destroyed), keeps the screen saver off unless told otherwise and
// brings its whole video driver (input methods, D-Bus, XInput) for what is one image put into a
// window per frame. With a connection of our own the guest asks for exactly two things on the window,
// its structure (size, mapping, destruction) and its exposures, and never for input.
//
// The program's thread only hands over pictures and never waits for the X server: a server that
// stops answering cannot hold up the end of the run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "picture/layout.h"
#include "picture/picture_mailbox.h"
#include "platform/frame.h"

namespace glimmora::hosts::guest {

struct XGuestConfig {
  std::optional<std::uint32_t> window;  // none: XSCREENSAVER_WINDOW, the virtual root, the root
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;
  // Called (once, on the drawing thread) when the window is destroyed or the X server goes away.
  std::function<void()> on_end;
};

class XGuest : public std::enable_shared_from_this<XGuest> {
 public:
  explicit XGuest(XGuestConfig config);
  ~XGuest();
  XGuest(const XGuest&) = delete;
  XGuest& operator=(const XGuest&) = delete;

  // Opens the display, finds the window and starts drawing (black until the first picture). Returns ""
  // or why not. Call once, on an object held by a shared_ptr.
  std::string start();
  // Ends the drawing thread. A thread stuck in a server that no longer answers is left behind after a
  // while (with what it holds) rather than waited for.
  void stop();

  // What the window is, for messages ("window 0x2a00003", "the root window").
  const std::string& target_name() const { return target_name_; }

  // --- From the program's thread ------------------------------------------------------------------------
  // The program's display is open (graphics mode) or not.
  void set_showing(bool on);
  // True while a picture would be seen: showing, the window mapped and there. No work is worth doing
  // otherwise.
  bool wants_frames() const { return wants_frames_.load(std::memory_order_relaxed); }
  // True (once) when the whole picture is needed again.
  bool take_resend() { return resend_.exchange(false, std::memory_order_acq_rel); }
  // Hands over the 320x200 indexes and the DAC (each nullptr: unchanged). Never blocks for longer
  // than a copy.
  void publish(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>* dac);
  // True once the window is gone or the server went away.
  bool ended() const { return ended_.load(); }
  // Why drawing failed for another reason (an X error), or "".
  std::string failure();
  // Pictures put into the window so far.
  std::uint64_t presented() const { return presented_.load(); }

 private:
  struct Impl;
  void thread_main();

  XGuestConfig config_;
  std::unique_ptr<Impl> impl_;
  std::string target_name_;
  std::thread thread_;
  std::promise<void> finished_;
  int wake_fd_ = -1;

  picture::PictureMailbox mailbox_;  // locks on its own
  std::mutex mutex_;                 // for failure_
  std::string failure_;

  std::atomic<bool> showing_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> wants_frames_{false};
  std::atomic<bool> resend_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::uint64_t> presented_{0};
};

}  // namespace glimmora::hosts::guest
