// What Xlib does when something goes away under the program, taken over. Xlib's handlers are the
// process's and run inside any Xlib call of the thread that talks to the server, so what they learn is
// kept here for that thread to look at:
// - an error about one of our windows (destroyed by another client) marks it as gone;
// - losing the connection (the server ended, our client killed) no longer ends the process from
//   inside Xlib: it is noted, and every later Xlib call on that connection does nothing;
// - errors while a Trap lives are noted for it;
// - other errors are passed on to the handler there was before, or noted as the first failure.
#pragma once

#include <X11/Xlib.h>

namespace glimmora::screen::x11 {

struct FailurePolicy {
  // BadWindow about a window not ours is harmless (one may ask about the window manager's frame
  // around a window, which the window manager may destroy at any moment).
  bool foreign_windows_harmless = false;
  // Other errors go to the handler there was before (true) or are noted (false, see first_failure).
  bool pass_on = false;
};

// Takes over for the connection `display`, with nothing watched, lost or failed so far.
void take_over_failures(::Display* display, FailurePolicy policy);

// True once the connection is broken.
bool connection_lost();

// Our windows: up to kMaxWatchedWindows at once.
inline constexpr int kMaxWatchedWindows = 16;
void watch(::Window window);
void forget_windows();
bool window_gone(::Window window);
bool any_window_gone();
// Notes that `window` was destroyed (a DestroyNotify), when it is one of ours.
void note_destroyed(::Window window);

// The first error noted by the policy: its code and request, 0 for none.
struct Failure {
  int code = 0;
  int request = 0;
};
Failure first_failure();

// Errors of the requests made while it lives are noted rather than acted upon.
class Trap {
 public:
  explicit Trap(::Display* display);
  ~Trap();
  Trap(const Trap&) = delete;
  Trap& operator=(const Trap&) = delete;
  // The first error so far (0: none), once the server has answered everything.
  int error();

 private:
  ::Display* display_;
};

}  // namespace glimmora::screen::x11
