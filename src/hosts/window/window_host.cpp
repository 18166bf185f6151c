#include "hosts/window/window_host.h"

#include <cstring>

namespace glimmora::hosts::window {

void WindowHost::mode_set(platform::Machine& /*machine*/, platform::DisplayMode mode) {
  if (mode == platform::DisplayMode::Graphics && !open_) {
    display_.show();
    open_ = true;
    have_ = false;
  } else if (mode == platform::DisplayMode::Text && open_) {
    display_.hide();
    open_ = false;
  }
}

void WindowHost::retrace(platform::Machine& machine, std::uint64_t /*refresh*/) {
  if (!open_ || !display_.wants_frames()) return;  // nobody would see it: no work at all
  const platform::Vga& vga = machine.vga();
  if (vga.mode() != platform::DisplayMode::Graphics) return;
  const bool resend = display_.take_resend() || !have_;

  const std::uint8_t* pixels = nullptr;
  if (resend || vga.memory_version() != memory_version_ || vga.start_version() != start_version_) {
    memory_version_ = vga.memory_version();
    start_version_ = vga.start_version();
    // Writes to the hidden page change the memory but not the picture.
    vga.scan_out_pixels(scratch_.data());
    if (resend || std::memcmp(scratch_.data(), pixels_.data(), pixels_.size()) != 0) {
      pixels_ = scratch_;
      pixels = pixels_.data();
    }
  }
  const std::array<platform::Rgb6, 256>* dac = nullptr;
  if (resend || vga.palette_version() != palette_version_) {
    palette_version_ = vga.palette_version();
    if (resend || vga.dac() != dac_) {
      dac_ = vga.dac();
      dac = &dac_;
    }
  }
  if (!pixels && !dac) return;
  display_.publish(pixels, dac);
  have_ = true;
  ++published_;
}

void WindowHost::poll_keys(platform::Machine& machine) {
  Display::Key keys[32];
  for (;;) {
    const int n = display_.take_keys(keys, 32);
    for (int i = 0; i < n; ++i) {
      if (keys[i].extended) {
        machine.keyboard().push_extended(keys[i].code);
      } else {
        machine.keyboard().push(keys[i].code);
      }
    }
    if (n < 32) break;
  }
}

}  // namespace glimmora::hosts::window
