#include "screen/x11/failures.h"

#include <array>
#include <atomic>

namespace glimmora::screen::x11 {
namespace {

using ErrorHandler = int (*)(::Display*, XErrorEvent*);

std::atomic<ErrorHandler> g_previous{nullptr};
std::atomic<bool> g_foreign_windows_harmless{false};
std::atomic<bool> g_pass_on{false};
std::atomic<bool> g_lost{false};
std::atomic<bool> g_trapping{false};
std::atomic<int> g_trapped{0};
std::atomic<int> g_failure_code{0};
std::atomic<int> g_failure_request{0};

struct Watched {
  std::atomic<unsigned long> id{0};
  std::atomic<bool> gone{false};
};
std::array<Watched, kMaxWatchedWindows> g_watched;

Watched* watched(unsigned long id) {
  if (id == 0) return nullptr;
  for (Watched& w : g_watched) {
    if (w.id.load() == id) return &w;
  }
  return nullptr;
}

int on_error(::Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    if (Watched* w = watched(e->resourceid)) {
      w->gone = true;
      return 0;
    }
    if (e->error_code == BadWindow && g_foreign_windows_harmless.load()) return 0;
  }
  if (g_trapping.load()) {
    int none = 0;
    g_trapped.compare_exchange_strong(none, e->error_code);
    return 0;
  }
  // Once one of our windows is gone, what is still on its way about it fails in other ways too
  // (BadMatch for the focus of a window that is no longer there ...): the run is ending anyway.
  if (any_window_gone() || g_lost.load()) return 0;
  if (g_pass_on.load()) {
    const ErrorHandler previous = g_previous.load();
    return previous ? previous(display, e) : 0;
  }
  int none = 0;
  if (g_failure_code.compare_exchange_strong(none, e->error_code)) g_failure_request = e->request_code;
  return 0;
}

// Xlib calls this when the connection breaks, then the exit handler below; the default handlers
// print a line and end the process. Ours note it and return: from then on Xlib does nothing.
int on_io_error(::Display* /*display*/) {
  g_lost = true;
  return 0;
}

void on_io_exit(::Display* /*display*/, void* /*data*/) {
  g_lost = true;
}

}  // namespace

void take_over_failures(::Display* display, FailurePolicy policy) {
  forget_windows();
  g_lost = false;
  g_failure_code = 0;
  g_failure_request = 0;
  g_foreign_windows_harmless = policy.foreign_windows_harmless;
  g_pass_on = policy.pass_on;
  const ErrorHandler previous = XSetErrorHandler(on_error);
  if (previous != on_error) g_previous = previous;
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(display, on_io_exit, nullptr);
}

bool connection_lost() {
  return g_lost.load();
}

void watch(::Window window) {
  if (window == 0 || watched(window)) return;
  for (Watched& w : g_watched) {
    unsigned long expected = 0;
    if (w.id.compare_exchange_strong(expected, window)) {
      w.gone = false;
      return;
    }
  }
}

void forget_windows() {
  for (Watched& w : g_watched) {
    w.id = 0;
    w.gone = false;
  }
}

bool window_gone(::Window window) {
  const Watched* w = watched(window);
  return w && w->gone.load();
}

bool any_window_gone() {
  for (const Watched& w : g_watched) {
    if (w.id.load() != 0 && w.gone.load()) return true;
  }
  return false;
}

void note_destroyed(::Window window) {
  if (Watched* w = watched(window)) w->gone = true;
}

Failure first_failure() {
  return Failure{g_failure_code.load(), g_failure_request.load()};
}

Trap::Trap(::Display* display) : display_(display) {
  XSync(display_, False);
  g_trapped = 0;
  g_trapping = true;
}

Trap::~Trap() {
  XSync(display_, False);
  g_trapping = false;
}

int Trap::error() {
  XSync(display_, False);
  return g_trapped.load();
}

}  // namespace glimmora::screen::x11
