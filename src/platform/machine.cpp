#include "platform/machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace glimmora::platform {

namespace {
constexpr std::uint8_t kEscape = 27;
}

// --- Screen -------------------------------------------------------------------------------------------
const Frame& Screen::look() {
  if (vga_.memory_version() != memory_version_ || vga_.start_version() != start_version_) {
    memory_version_ = vga_.memory_version();
    start_version_ = vga_.start_version();
    // Writes to the hidden page change the memory but not the picture.
    vga_.scan_out_pixels(scratch_.data());
    if (pixels_serial_ == 0 || std::memcmp(scratch_.data(), frame_.pixels.data(), scratch_.size()) != 0) {
      frame_.pixels = scratch_;
      ++pixels_serial_;
    }
  }
  if (filter_) {
    if (shown_version_ != seen_shown_version_) {
      seen_shown_version_ = shown_version_;
      if (palette_serial_ == 0 || shown_ != frame_.dac) {
        frame_.dac = shown_;
        ++palette_serial_;
      }
    }
  } else if (vga_.palette_version() != palette_version_) {
    palette_version_ = vga_.palette_version();
    if (palette_serial_ == 0 || vga_.dac() != frame_.dac) {
      frame_.dac = vga_.dac();
      ++palette_serial_;
    }
  }
  return frame_;
}

void Screen::mode_changed(std::uint64_t refresh) {
  if (!filter_ || vga_.mode() != DisplayMode::Graphics) return;
  filter_->restart();
  shown_.fill(Rgb6{});
  ++shown_version_;
  filtered_refresh_ = refresh;
}

void Screen::set_filter(PaletteFilter* filter) {
  filter_ = filter;
  filtered_refresh_ = refresh_;
  // The next look takes the colours afresh.
  palette_version_ = ~0ULL;
  seen_shown_version_ = ~0ULL;
  if (filter_ && vga_.mode() == DisplayMode::Graphics) {
    filter_->step(vga_.dac(), 0, shown_);
    ++shown_version_;
  }
}

void Screen::retrace(std::uint64_t refresh) {
  refresh_ = refresh;
  if (!filter_ || vga_.mode() != DisplayMode::Graphics || refresh <= filtered_refresh_) return;
  filter_->step(vga_.dac(), refresh - filtered_refresh_, shown_);
  filtered_refresh_ = refresh;
  ++shown_version_;
}

// --- Machine ----------------------------------------------------------------------------------------
Machine::Machine(Clock& clock) : clock_(clock) {
  console_.on_text = [this](std::string_view text, int colour) {
    for (Host* h : hosts_) h->console_text(text, colour);
  };
}

void Machine::remove_host(Host& host) {
  std::erase(hosts_, &host);
}

void Machine::announce_upload() {
  for (Host* h : hosts_) h->palette_uploaded(vga_.dac());
}

std::uint8_t Machine::inp(std::uint16_t port) {
  if (port != 0x3DA) {
    last_status_ = -1;
    return 0xFF;
  }
  // Input status 1, bit 3: vertical retrace. A program polls it in a loop; rather than spin, a read
  // that would return the same value as the read just before it waits for the bit to change.
  deliver_retraces_up_to(clock_.now());
  const Ticks now = clock_.now();
  int value = in_retrace(now) ? 8 : 0;
  if (value == last_status_) {
    const Ticks refresh_start = now - now % kRefreshTicks;
    advance_to(value ? refresh_start + kRetraceTicks : refresh_start + kRefreshTicks);
    value ^= 8;
  }
  last_status_ = value;
  return static_cast<std::uint8_t>(value);
}

void Machine::write_memory(std::uint16_t address, std::uint8_t value) {
  last_status_ = -1;
  vga_.write_memory(address, value);
}

void Machine::fill_memory(std::uint16_t address, std::uint8_t value, std::uint16_t count) {
  last_status_ = -1;
  vga_.fill_memory(address, value, count);
}

void Machine::set_mode(std::uint8_t mode) {
  last_status_ = -1;
  vga_.set_mode(mode);
  screen_.mode_changed(delivered_refresh_);
  for (Host* h : hosts_) h->mode_set(screen_, vga_.mode(), clock_.now());
}

bool Machine::kbhit() {
  last_status_ = -1;
  poll_keys();
  return keyboard_.has_key();
}

int Machine::getch() {
  last_status_ = -1;
  for (;;) {
    poll_keys();
    const int code = keyboard_.read();
    if (code >= 0) return code;
    // Nothing waiting: let a refresh go by and look again.
    const Ticks now = clock_.now();
    advance_to(now - now % kRefreshTicks + kRefreshTicks);
  }
}

void Machine::poll_keys() {
  for (Host* h : hosts_) h->poll_keys(keyboard_);
  // Escape is the next key read, ahead of anything still waiting.
  if (stop_.requested()) keyboard_.unread(kEscape);
}

void Machine::delay(std::uint16_t milliseconds) {
  last_status_ = -1;
  advance_to(clock_.now() + static_cast<Ticks>(milliseconds) * kTicksPerMillisecond);
}

void Machine::probe(dos::Probe event, std::int32_t a, std::int32_t b) {
  if (event == dos::Probe::FrameBegin) frame_ = a;
  for (Host* h : hosts_) h->probe(event, a, b);
}

void Machine::deliver_retraces_up_to(Ticks t) {
  // Retraces that began while the program was computing (possible only on the real clock) are
  // handed over once, as the latest of them.
  const auto latest = static_cast<std::uint64_t>(t / kRefreshTicks);
  if (latest > delivered_refresh_) {
    delivered_refresh_ = latest;
    screen_.retrace(latest);
    for (Host* h : hosts_) h->retrace(screen_, latest);
  }
}

void Machine::advance_to(Ticks t) {
  deliver_retraces_up_to(clock_.now());
  for (;;) {
    const Ticks next = static_cast<Ticks>(delivered_refresh_ + 1) * kRefreshTicks;
    if (next > t) break;
    clock_.wait_until(next, stop_);
    if (clock_.is_real() && stop_.requested()) return;  // the run is ending: no more waiting
    deliver_retraces_up_to(std::max(clock_.now(), next));
  }
  clock_.wait_until(t, stop_);
  deliver_retraces_up_to(clock_.now());
}

// --- Installation -----------------------------------------------------------------------------------
void install(Machine* machine) {
  detail::installed_machine = machine;
}

void detail::no_machine() {
  throw std::logic_error("no machine installed");
}

}  // namespace glimmora::platform
