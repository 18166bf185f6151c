#include "hosts/window/wayland.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(GLIMMORA_WINDOW_WAYLAND)
#include <wayland-client.h>
#endif

namespace glimmora::hosts::window {

#if defined(GLIMMORA_WINDOW_WAYLAND)
namespace {

void on_global(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
               std::uint32_t /*version*/) {
  if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}

void on_global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener kListener = {on_global, on_global_remove};

void on_done(void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
  *static_cast<bool*>(data) = true;
}

constexpr wl_callback_listener kDone = {on_done};

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One round trip with a bound: "" once the compositor has answered, else why not.
std::string bounded_roundtrip(wl_display* display, bool& done) {
  const std::int64_t deadline = now_ms() + kWaylandAnswerMs;
  const auto failed = [display](const char* what) {
    const int error = wl_display_get_error(display);
    return std::string(what) + (error != 0 ? std::string(" (") + std::strerror(error) + ")" : "");
  };
  while (!done) {
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0)
        return failed("the compositor closed the connection or sent an error");
    }
    if (done) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return failed("the compositor closed the connection or sent an error");
    }
    const std::int64_t left = deadline - now_ms();
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    const int ready = left > 0 ? poll(&fd, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) {
      wl_display_cancel_read(display);
      continue;
    }
    if (ready <= 0) {
      wl_display_cancel_read(display);
      return "the compositor does not answer (nothing within " + std::to_string(kWaylandAnswerMs) + " ms)";
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
      return failed("the compositor closed the connection or sent an error");
    }
  }
  return "";
}

}  // namespace

std::string wayland_unusable(const std::string& name) {
  wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
  if (!display) return std::string("cannot connect to it (") + std::strerror(errno) + ")";
  wl_registry* registry = wl_display_get_registry(display);
  wl_callback* callback = registry ? wl_display_sync(display) : nullptr;
  bool seat = false;
  bool done = false;
  std::string why = "cannot ask it what it offers";
  if (callback) {
    wl_registry_add_listener(registry, &kListener, &seat);
    wl_callback_add_listener(callback, &kDone, &done);
    why = bounded_roundtrip(display, done);
  }
  if (callback) wl_callback_destroy(callback);
  if (registry) wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!why.empty()) return why;
  if (seat) return "";
  return "it has no input devices (no seat), which SDL's Wayland driver cannot start without";
}

#else

std::string wayland_unusable(const std::string& /*name*/) {
  return "";
}

#endif

}  // namespace glimmora::hosts::window
