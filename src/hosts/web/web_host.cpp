#include "hosts/web/web_host.h"

#include <cstring>

namespace glimmora::hosts::web {

void WebHost::mode_set(platform::Screen& /*screen*/, platform::DisplayMode mode, platform::Ticks /*now*/) {
  if (mode == platform::DisplayMode::Graphics) {
    graphics_ = true;
    seen_.forget();
  } else {
    graphics_ = false;
    screen_.clear();  // the BIOS clears the screen it sets up
  }
  ++picture_version_;
}

void WebHost::retrace(platform::Screen& screen, std::uint64_t refresh) {
  refreshes_ = refresh;
  if (hold_ == Hold::AtNextRetrace) {
    hold_ = Hold::None;
    clock_.set_unlimited(false);
    clock_.hold();
  }
  if (!graphics_ || screen.mode() != platform::DisplayMode::Graphics) return;
  const platform::Changes changes = seen_.look(screen);
  if (!changes.any()) return;
  const platform::Frame& frame = screen.look();
  if (changes.pixels) {
    pixels_ = frame.pixels;
    ++pixels_version_;
  }
  if (changes.palette) {
    for (std::size_t i = 0; i < frame.dac.size(); ++i) {
      const platform::Rgb8 c = platform::expand6(frame.dac[i]);
      palette_rgba_[i * 4 + 0] = c.r;
      palette_rgba_[i * 4 + 1] = c.g;
      palette_rgba_[i * 4 + 2] = c.b;
      palette_rgba_[i * 4 + 3] = 255;
    }
  }
  ++picture_version_;
}

const std::uint8_t* WebHost::picture_rgba() {
  if (rgba_version_ != picture_version_) {
    rgba_version_ = picture_version_;
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t index : pixels_) {
      std::memcpy(out, &palette_rgba_[static_cast<std::size_t>(index) * 4], 4);
      out += 4;
    }
  }
  return rgba_.data();
}

bool WebHost::queue_key(const platform::KeyCodes& codes) {
  return keys_.push(codes);
}

void WebHost::poll_keys(platform::Keyboard& keyboard) {
  if (key_test_hook_) key_test_hook_();
  keys_.give(keyboard);  // what the keyboard has no room for waits for a later key test
}

void WebHost::hold_at_first_picture() {
  hold_ = Hold::UntilFirstFrame;
  clock_.set_playing(false);
  clock_.set_unlimited(true);
}

void WebHost::probe(dos::Probe event, std::int32_t a, std::int32_t /*b*/) {
  if (event != dos::Probe::FrameBegin) return;
  frame_ = a;
  // The first scene is on the screen now; the retrace in this frame shows it.
  if (hold_ == Hold::UntilFirstFrame) hold_ = Hold::AtNextRetrace;
}

}  // namespace glimmora::hosts::web
