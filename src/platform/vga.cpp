#include "platform/vga.h"

#include <algorithm>
#include <cstring>

namespace glimmora::platform {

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
    // anything, so black stands in for it here (difference D28).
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

}  // namespace glimmora::platform
