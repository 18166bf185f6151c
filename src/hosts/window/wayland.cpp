#include "hosts/window/wayland.h"

#include <cstdint>
#include <cstring>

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

}  // namespace

std::string wayland_unusable(const std::string& name) {
  wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
  if (!display) return "";  // SDL says why
  wl_registry* registry = wl_display_get_registry(display);
  bool seat = false;
  int status = -1;
  if (registry) {
    wl_registry_add_listener(registry, &kListener, &seat);
    status = wl_display_roundtrip(display);
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  if (status < 0 || seat) return "";
  return "it has no input devices (no seat), which SDL's Wayland driver cannot start without";
}

#else

std::string wayland_unusable(const std::string& /*name*/) {
  return "";
}

#endif

}  // namespace glimmora::hosts::window
