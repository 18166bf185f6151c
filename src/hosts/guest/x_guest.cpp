#include "hosts/guest/x_guest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <chrono>
#include <cstdlib>

#include "hosts/guest/drawing.h"
#include "hosts/guest/target.h"
#include "hosts/guest/visual.h"
#include "screen/x11/failures.h"

namespace glimmora::hosts::guest {

XGuest::XGuest(XGuestConfig config) : config_(std::move(config)), x_(std::make_unique<XDrawing>()) {
  x_->mode = config_.scale_mode;
}

XGuest::~XGuest() {
  stop();
}

std::string XGuest::start() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return "no display: DISPLAY is not set";
  XDrawing& x = *x_;
  x.display = XOpenDisplay(nullptr);
  if (!x.display) return std::string("cannot open the display ") + name;
  // Errors about the window mark it as gone, and any other error is noted: it ends the run with a
  // message.
  screen::x11::take_over_failures(x.display, {.foreign_windows_harmless = false, .pass_on = false});

  Target target;
  const std::string not_found = find_target(x.display, config_.window, target);
  target_name_ = target.name;
  if (!not_found.empty()) return not_found;
  const ::Window window = target.window;

  XWindowAttributes a{};
  {
    screen::x11::Trap trap(x.display);
    const Status got = XGetWindowAttributes(x.display, window, &a);
    if (!got || trap.error() != 0) return std::string("there is no such window on the display ") + name;
  }
  if (const std::string why = unusable_visual(x.display, a, swapped_bytes(x.display), x.layout);
      !why.empty()) {
    return why + "; only TrueColor windows of depth 24 or 32 with 32-bit pixels can be drawn into";
  }
  x.window = window;
  x.visual = a.visual;
  x.depth = a.depth;
  x.width = a.width;
  x.height = a.height;
  x.mapped = a.map_state != IsUnmapped;
  screen::x11::watch(window);
  // Its size, mapping, destruction and exposures: nothing else, and never input (difference D37).
  XSelectInput(x.display, window, StructureNotifyMask | ExposureMask);
  XGCValues values{};
  values.graphics_exposures = False;
  x.gc = XCreateGC(x.display, window, GCGraphicsExposures, &values);
  x.shm_possible = XShmQueryExtension(x.display) == True;
  XSync(x.display, False);
  if (screen::x11::any_window_gone()) return "the window went away at once";

  if (!wakeup_.open()) return "cannot make an event file";
  std::shared_ptr<XGuest> self = shared_from_this();
  start_drawing([self] { self->thread_main(); });
  return "";
}

void XGuest::stop() {
  if (!drawing_.joinable()) return;
  stopping_ = true;
  wake();
  std::future<void> finished = finished_.get_future();
  // A picture for a very large window takes long to draw (a second at 16000x12000); the run does not
  // wait for more than a moment.
  if (finished.wait_for(std::chrono::milliseconds(250)) == std::future_status::ready) {
    drawing_.join();
  } else {
    // Still drawing, or stuck in a server that does not answer (stopped, or grabbed by another client): the
    // thread keeps this object and its connection to the end of the process rather than hold up the end.
    drawing_.detach();
  }
}

void XGuest::set_showing(bool on) {
  showing_ = on;
  wake();
}

std::string XGuest::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void XGuest::thread_main() {
  XDrawing& x = *x_;
  const int connection = ConnectionNumber(x.display);
  bool told = false;
  // The window is gone, the server too, or something failed: the run ends, once.
  auto look_for_the_end = [&] {
    if (told) return;
    const screen::x11::Failure failed = screen::x11::first_failure();
    const bool gone = screen::x11::any_window_gone();
    const bool lost = screen::x11::connection_lost();
    if (!gone && !lost && failed.code == 0) return;
    told = true;
    if (failed.code != 0 && !gone && !lost) {
      char text[256] = "";
      XGetErrorText(x.display, failed.code, text, sizeof text);
      std::lock_guard lock(mutex_);
      failure_ = std::string("the X server refused to draw (") + text + ", request " +
                 std::to_string(failed.request) + ")";
    }
    ended_ = true;
    set_wanted(false);
    if (config_.on_end) config_.on_end();
  };

  for (;;) {
    while (!screen::x11::connection_lost() && XPending(x.display) > 0) {
      XEvent e;
      XNextEvent(x.display, &e);
      x.handle(e);
    }
    look_for_the_end();
    if (stopping_.load()) break;

    if (take_picture()) x.redraw = true;
    const bool showing = showing_.load();
    if (set_wanted(showing && !told && x.mapped)) x.redraw = true;

    if (!told && x.mapped) {
      if (x.size_changed) {
        x.make_image();
        x.size_changed = false;
        x.whole = true;
        pixels_changed_ = true;
      }
      const bool picture = showing && have_picture_ && x.redraw && x.image;
      if (x.whole || picture) {
        if (x.whole) x.paint_black(!picture);
        if (picture) {
          x.put_picture(current_.pixels.data(), pixels_changed_, current_.dac, stopping_);
          count_presented();
        }
        x.finish();
        x.whole = false;
        x.redraw = false;
        pixels_changed_ = false;
      }
      look_for_the_end();
    }

    if (!screen::x11::connection_lost()) {
      XFlush(x.display);
      if (XEventsQueued(x.display, QueuedAlready) > 0) continue;  // read with the last reply
    }
    wakeup_.wait(screen::x11::connection_lost() ? -1 : connection);
  }
  finished_.set_value();
}

}  // namespace glimmora::hosts::guest
