#include "hosts/recorder/capture.h"

#include <algorithm>
#include <cstring>

namespace glimmora::hosts::recorder {

using platform::kRefreshTicks;

Capture::Capture(PictureSink& sink, std::optional<Ticks> length, Ticks skip)
    : sink_(sink), length_(length), skip_(skip) {}

void Capture::mode_set(platform::Screen& screen, platform::DisplayMode mode, Ticks now) {
  if (mode == platform::DisplayMode::Graphics && !started_) {
    started_ = true;
    filtered_ = screen.filtered();
    // Display time starts with the first refresh of the new mode.
    origin_ = (now + kRefreshTicks - 1) / kRefreshTicks * kRefreshTicks;
    origin_ = (origin_ + skip_ + kRefreshTicks - 1) / kRefreshTicks * kRefreshTicks;
    update(screen);
  } else if (mode == platform::DisplayMode::Text && recording()) {
    // The screen closes part-way through a refresh: what it showed since the last retrace (the VGA
    // holds text mode now, so the picture is the one as of the last look, which every palette upload
    // brings up to date) counts up to this moment.
    Ticks end = std::max(now - origin_, reached_);
    if (now <= origin_) {
      end_at(0);  // closed before the recording's start: nothing recorded
      return;
    }
    if (length_) end = std::min(end, *length_);
    if (end > reached_) emit(reached_);
    end_at(end);
  }
}

void Capture::retrace(platform::Screen& screen, std::uint64_t refresh) {
  if (!recording()) return;
  const Ticks now = static_cast<Ticks>(refresh) * kRefreshTicks;
  if (now <= origin_) return;
  update(screen);
  // The refresh that ends now showed what the VGA holds now.
  emit(now - kRefreshTicks - origin_);
  reached_ = now - origin_;
  if (length_ && reached_ >= *length_) {
    end_at(*length_);
    if (on_refresh) on_refresh(*length_);
    if (on_length) on_length();
    return;
  }
  if (on_refresh) on_refresh(reached_);
}

void Capture::palette_uploaded(const std::array<platform::Rgb6, 256>& dac) {
  // Colours shown through a filter change only at a refresh.
  if (!recording() || filtered_) return;
  // Only the colours: the pixels are looked at once per refresh, which is all a refresh shows.
  current_.dac = dac;
}

Ticks Capture::recorded() const {
  return end_ ? *end_ : reached_;
}

void Capture::update(platform::Screen& screen) {
  const platform::Changes changes = seen_.look(screen);
  const platform::Frame& frame = screen.look();
  // Drawing into the hidden page changes video memory but not the picture: the screen tells.
  if (changes.pixels || !current_.pixels) {
    auto pixels = std::make_shared<Pixels>();
    pixels->indexes = frame.pixels;
    pixels->serial = next_serial_++;
    current_.pixels = std::move(pixels);
  }
  if (changes.palette) current_.dac = frame.dac;
}

void Capture::emit(Ticks start) {
  if (pictures_ > 0 && current_.pixels == emitted_pixels_ && current_.dac == emitted_dac_) return;
  sink_.change(start, current_);
  emitted_pixels_ = current_.pixels;
  emitted_dac_ = current_.dac;
  ++pictures_;
}

void Capture::end_at(Ticks end) {
  end_ = end;
}

}  // namespace glimmora::hosts::recorder
