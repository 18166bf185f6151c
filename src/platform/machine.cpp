#include "platform/machine.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace glimmora::platform {

// --- Clock ------------------------------------------------------------------------------------------
namespace {
std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

RealClock::RealClock() : origin_ns_(monotonic_ns()) {}

Ticks RealClock::now() {
  return from_nanoseconds(monotonic_ns() - origin_ns_);
}

namespace {
volatile std::sig_atomic_t g_cut_short = 0;
}

void RealClock::set_cut_short(bool on) {
  g_cut_short = on ? 1 : 0;
}

bool RealClock::cut_short() {
  return g_cut_short != 0;
}

void RealClock::wait_until(Ticks t) {
  const std::int64_t target = origin_ns_ + to_nanoseconds(t);
  // Sleeps in slices, so that a request to cut the wait short is seen within one slice even when it
  // comes from another thread rather than a signal (which interrupts the sleep at once).
  constexpr std::int64_t kSlice = 50'000'000;
  while (!g_cut_short) {
    const std::int64_t now = monotonic_ns();
    if (now >= target) return;
    const std::int64_t until = std::min(target, now + kSlice);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(until / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(until % 1'000'000'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
  }
}

// --- VGA ----------------------------------------------------------------------------------------------
namespace {
constexpr std::uint16_t kSeqIndex = 0x3C4, kSeqData = 0x3C5;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
constexpr std::uint8_t kSeqMapMask = 0x02, kSeqMemoryMode = 0x04;
constexpr std::uint8_t kMemoryModeChain4 = 0x08;
}  // namespace

Vga::Vga() {
  set_mode(3);
}

bool Vga::write_port_slow(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacWriteIndex:
      dac_index_ = value;
      dac_component_ = 0;
      dac_entries_since_zero_ = value == 0 ? 0 : -1;
      return false;
    case kSeqIndex:
      seq_index_ = value & 7;
      return false;
    case kSeqData:
      seq_[seq_index_] = value;
      return false;
    case kCrtcIndex:
      crtc_index_ = value & 31;
      return false;
    case kCrtcData:
      if (crtc_[crtc_index_] != value && (crtc_index_ == 0x0C || crtc_index_ == 0x0D)) ++start_version_;
      crtc_[crtc_index_] = value;
      return false;
    default:
      return false;  // ports nobody models are ignored, as an absent device would
  }
}

void Vga::write_memory(std::uint16_t address, std::uint8_t value) {
  if (seq_[kSeqMemoryMode] & kMemoryModeChain4) {
    // Chained: the low two address bits select the plane.
    planes_[address & 3][address & 0xFFFC] = value;
  } else {
    const std::uint8_t mask = seq_[kSeqMapMask];
    for (std::size_t p = 0; p < 4; ++p) {
      if (mask & (1u << p)) planes_[p][address] = value;
    }
  }
  ++memory_version_;
}

void Vga::fill_memory(std::uint16_t address, std::uint8_t value, std::uint16_t count) {
  if (count == 0) return;
  if (seq_[kSeqMemoryMode] & kMemoryModeChain4) {
    for (std::uint32_t i = 0; i < count; ++i) write_memory(static_cast<std::uint16_t>(address + i), value);
    return;
  }
  const std::uint8_t mask = seq_[kSeqMapMask];
  const std::uint32_t first = std::min<std::uint32_t>(count, kPlaneSize - address);
  for (std::size_t p = 0; p < 4; ++p) {
    if (!(mask & (1u << p))) continue;
    std::memset(planes_[p].data() + address, value, first);
    if (first < count) std::memset(planes_[p].data(), value, count - first);  // wraps in the segment
  }
  ++memory_version_;
}

void Vga::set_mode(std::uint8_t mode) {
  // The BIOS programs every register for the mode and clears the screen as the mode addresses it.
  seq_.fill(0);
  crtc_.fill(0);
  seq_[kSeqMapMask] = 0x0F;
  dac_index_ = 0;
  dac_component_ = 0;
  dac_entries_since_zero_ = -1;
  if (mode == 0x13) {
    mode_ = DisplayMode::Graphics;
    seq_[kSeqMemoryMode] = 0x0E;  // chain-4 on, odd/even off, extended memory
    crtc_[0x14] = 0x40;           // doubleword addressing
    crtc_[0x17] = 0xA3;
    // The clear goes through the chained 64 KiB window, which reaches every fourth byte of each
    // plane; the bytes in between keep what they held.
    for (auto& plane : planes_) {
      for (std::size_t a = 0; a < kPlaneSize; a += 4) plane[a] = 0;
    }
    // The BIOS loads its default 256-colour palette; the program replaces all of it before showing
    // anything, so black stands in for it here.
    dac_.fill(Rgb6{});
  } else {
    // Text: the text screen is the Console; the planes (text and font memory) are not modelled.
    mode_ = DisplayMode::Text;
    seq_[kSeqMemoryMode] = 0x02;
    crtc_[0x14] = 0x1F;
    crtc_[0x17] = 0xA3;
  }
  ++memory_version_;
  ++palette_version_;
  ++start_version_;
}

void Vga::scan_out_pixels(std::uint8_t* pixels) const {
  // The CRTC's address counter runs from the start address, 80 counts a line. In doubleword mode
  // (the chained mode 13h) each count addresses every fourth byte of the planes; in byte mode (Mode X
  // after the program's set-up) it addresses consecutive bytes.
  const unsigned shift = (crtc_[0x14] & 0x40) ? 2u : 0u;
  std::uint16_t counter = start_address();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int a = 0; a < kScreenWidth / 4; ++a) {
      const auto address = static_cast<std::uint16_t>(counter << shift);  // wraps within 64 KiB
      pixels[0] = planes_[0][address];
      pixels[1] = planes_[1][address];
      pixels[2] = planes_[2][address];
      pixels[3] = planes_[3][address];
      pixels += 4;
      ++counter;
    }
  }
}

void Vga::scan_out(Frame& frame) const {
  scan_out_pixels(frame.pixels.data());
  frame.dac = dac_;
}

// --- Keyboard ---------------------------------------------------------------------------------------
bool Keyboard::push(std::uint8_t code) {
  if (count_ == kCapacity) return false;
  ring_[(head_ + count_) % kCapacity] = code;
  ++count_;
  return true;
}

bool Keyboard::push_extended(std::uint8_t scan_code) {
  if (count_ + 2 > kCapacity) return false;
  push(0);
  push(scan_code);
  return true;
}

int Keyboard::read() {
  if (pushed_back_) {
    const int code = *pushed_back_;
    pushed_back_.reset();
    return code;
  }
  if (count_ == 0) return -1;
  const int code = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return code;
}

void Keyboard::clear() {
  head_ = count_ = 0;
  pushed_back_.reset();
}

// --- Console ------------------------------------------------------------------------------------------
std::string_view ansi_colour(int colour) {
  // Text-mode colour numbers in CGA order: black, blue, green, cyan, red, magenta, brown, light grey,
  // then their bright forms.
  static constexpr std::string_view kCodes[16] = {"\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m",
                                                  "\x1b[0;31m", "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m",
                                                  "\x1b[0;90m", "\x1b[0;94m", "\x1b[0;92m", "\x1b[0;96m",
                                                  "\x1b[0;91m", "\x1b[0;95m", "\x1b[0;93m", "\x1b[0;97m"};
  return kCodes[colour & 15];
}

void Console::write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

void Console::write_console(std::string_view text) {
  if (ansi_colours) {
    const std::string_view code = ansi_colour(colour_);
    std::fwrite(code.data(), 1, code.size(), out);
  }
  std::fwrite(text.data(), 1, text.size(), out);
  if (ansi_colours) std::fputs("\x1b[0m", out);
  std::fflush(out);
}

void Console::set_colour(int colour) {
  colour_ = colour & 15;
}

// --- Machine ----------------------------------------------------------------------------------------
Machine::Machine(Clock& clock) : clock_(clock) {}

void Machine::remove_host(Host& host) {
  std::erase(hosts_, &host);
}

void Machine::announce_upload() {
  for (Host* h : hosts_) h->palette_uploaded(*this);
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
  for (Host* h : hosts_) h->mode_set(*this, vga_.mode());
}

bool Machine::kbhit() {
  last_status_ = -1;
  for (Host* h : hosts_) h->poll_keys(*this);
  return keyboard_.has_key();
}

int Machine::getch() {
  last_status_ = -1;
  for (;;) {
    for (Host* h : hosts_) h->poll_keys(*this);
    const int code = keyboard_.read();
    if (code >= 0) return code;
    // Nothing waiting: let a refresh go by and look again.
    const Ticks now = clock_.now();
    advance_to(now - now % kRefreshTicks + kRefreshTicks);
  }
}

void Machine::delay(std::uint16_t milliseconds) {
  last_status_ = -1;
  advance_to(clock_.now() + static_cast<Ticks>(milliseconds) * kTicksPerMillisecond);
}

void Machine::probe(dos::Probe event, std::int32_t a, std::int32_t b) {
  if (event == dos::Probe::FrameBegin) frame_ = a;
  for (Host* h : hosts_) h->probe(*this, event, a, b);
}

void Machine::deliver_retraces_up_to(Ticks t) {
  // Retraces that began while the program was computing (possible only on the real clock) are
  // handed over once, as the latest of them.
  const auto latest = static_cast<std::uint64_t>(t / kRefreshTicks);
  if (latest > delivered_refresh_) {
    delivered_refresh_ = latest;
    for (Host* h : hosts_) h->retrace(*this, latest);
  }
}

void Machine::advance_to(Ticks t) {
  deliver_retraces_up_to(clock_.now());
  for (;;) {
    const Ticks next = static_cast<Ticks>(delivered_refresh_ + 1) * kRefreshTicks;
    if (next > t) break;
    clock_.wait_until(next);
    if (clock_.is_real() && RealClock::cut_short()) return;  // the run is ending: no more waiting
    deliver_retraces_up_to(std::max(clock_.now(), next));
  }
  clock_.wait_until(t);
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
