// The guest as a host of the virtual PC: hands over the screen at every vertical retrace when it has
// changed and someone would see it. It brings no keys: the screensaver that owns the window owns the
// keyboard too.
#pragma once

#include <cstdint>

#include "hosts/guest/x_guest.h"
#include "platform/host.h"

namespace glimmora::hosts::guest {

class GuestHost final : public platform::Host {
 public:
  explicit GuestHost(XGuest& guest) : guest_(guest) {}

  void mode_set(platform::Screen& screen, platform::DisplayMode mode, platform::Ticks now) override;
  void retrace(platform::Screen& screen, std::uint64_t refresh) override;

 private:
  XGuest& guest_;
  bool open_ = false;
  platform::ChangeTracker seen_;  // what the window was last given
};

}  // namespace glimmora::hosts::guest
