// The VGA as the program programs it: sequencer, CRT controller, DAC, input status and the four planes
// of video memory, and the scan-out that turns them into the picture on screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/frame.h"

namespace glimmora::platform {

class Vga {
 public:
  static constexpr std::size_t kPlaneSize = 65536;
  static constexpr std::uint16_t kDacDataPort = 0x3C9;

  Vga();

  // Returns true when the write completed a load of all 256 DAC entries (see uploads()).
  // The DAC data port, the one written 768 times a frame, is handled inline.
  bool write_port(std::uint16_t port, std::uint8_t value) {
    if (port != kDacDataPort) return write_port_slow(port, value);
    // Three data bytes make one entry; the DAC keeps six bits of each and then moves its write
    // index on by itself (255 wraps to 0).
    dac_latch_[dac_component_] = static_cast<std::uint8_t>(value & 63);
    dac_wide_writes_ += value > 63;
    if (++dac_component_ < 3) return false;
    dac_component_ = 0;
    dac_[dac_index_++] = Rgb6{dac_latch_[0], dac_latch_[1], dac_latch_[2]};
    ++palette_version_;
    if (dac_entries_since_zero_ < 0 || ++dac_entries_since_zero_ < 256) return false;
    dac_entries_since_zero_ = -1;
    ++uploads_;
    return true;
  }
  void write_memory(std::uint16_t address, std::uint8_t value);
  void fill_memory(std::uint16_t address, std::uint8_t value, std::uint16_t count);
  void set_mode(std::uint8_t mode);  // BIOS interrupt 10h function 0

  DisplayMode mode() const { return mode_; }
  std::uint8_t sequencer(std::uint8_t index) const { return seq_[index & 7]; }
  std::uint8_t crtc(std::uint8_t index) const { return crtc_[index & 31]; }
  std::uint16_t start_address() const { return static_cast<std::uint16_t>(crtc_[0x0C] << 8 | crtc_[0x0D]); }
  std::uint8_t plane(int p, std::uint16_t address) const {
    return planes_[static_cast<std::size_t>(p & 3)][address];
  }
  const std::array<Rgb6, 256>& dac() const { return dac_; }
  std::uint8_t dac_write_index() const { return dac_index_; }

  // The 320x200 picture seen from the start address: address a shows planes 0..3 left to right.
  void scan_out(Frame& frame) const;
  void scan_out_pixels(std::uint8_t* pixels) const;

  // Change counters: bumped on every write that can change what scan-out shows.
  std::uint64_t memory_version() const { return memory_version_; }
  std::uint64_t palette_version() const { return palette_version_; }
  std::uint64_t start_version() const { return start_version_; }

  // Number of complete 256-entry DAC loads (768 data bytes after an index write of 0).
  std::uint64_t uploads() const { return uploads_; }
  // Number of DAC data bytes written with bits above the six the DAC keeps (it ignores them).
  std::uint64_t dac_wide_writes() const { return dac_wide_writes_; }

 private:
  std::array<std::array<std::uint8_t, kPlaneSize>, 4> planes_{};
  std::array<std::uint8_t, 8> seq_{};
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t seq_index_ = 0;
  std::uint8_t crtc_index_ = 0;
  std::array<Rgb6, 256> dac_{};
  std::uint8_t dac_index_ = 0;
  std::uint8_t dac_component_ = 0;  // 0 red, 1 green, 2 blue
  std::array<std::uint8_t, 3> dac_latch_{};
  int dac_entries_since_zero_ = -1;  // entries written since the index was set to 0, -1 when not counting
  DisplayMode mode_ = DisplayMode::Text;
  std::uint64_t memory_version_ = 0;
  std::uint64_t palette_version_ = 0;
  std::uint64_t start_version_ = 0;
  std::uint64_t uploads_ = 0;
  std::uint64_t dac_wide_writes_ = 0;

  bool write_port_slow(std::uint16_t port, std::uint8_t value);
};

}  // namespace glimmora::platform
