// The contract between the virtual PC and a host, the thing that carries the picture to a real
// screen (or a file) and brings keys back.
//
// A host sees the screen only as a Frame: the 320x200 picture of palette indexes seen from the CRTC
// start address and the 256 DAC colours. The machine works out once, for every host, whether the
// picture or the colours changed; each host keeps a ChangeTracker to learn what changed since it
// last looked. Keys go in through the Keyboard; the program's probe events and console text come
// out; a host that wants the run to end asks the machine for a stop (Machine::request_stop).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/frame.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace glimmora::platform {

// A change to the colours on their way to every host, never to the DAC the program loads (so never to
// what the program does or to its trace). It runs once a refresh, as a display would show the colours.
class PaletteFilter {
 public:
  virtual ~PaletteFilter() = default;
  // The program opened its graphics screen: start over from black.
  virtual void restart() = 0;
  // `refreshes` refreshes went by since the last step (or the restart) and the DAC holds `dac` now:
  // writes the colours to show until the next step.
  virtual void step(const std::array<Rgb6, 256>& dac, std::uint64_t refreshes,
                    std::array<Rgb6, 256>& shown) = 0;
};

// What the screen shows, brought up to date only when a host looks.
class Screen {
 public:
  explicit Screen(const Vga& vga) : vga_(vga) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  DisplayMode mode() const { return vga_.mode(); }
  // The picture as the VGA shows it now. The planes are scanned out again only after a write to
  // video memory or the start address, and the serials below move only when the result differs.
  const Frame& look();
  // Bumped each time a look finds other pixels (or other colours) than the look before.
  std::uint64_t pixels_serial() const { return pixels_serial_; }
  std::uint64_t palette_serial() const { return palette_serial_; }

  // Shows the colours through `filter` from now on (null: as the DAC holds them). Set during a run, the
  // filter takes its first step at once, over no time.
  void set_filter(PaletteFilter* filter);
  bool filtered() const { return filter_ != nullptr; }
  // From the machine: the BIOS set a mode; a retrace began.
  void mode_changed(std::uint64_t refresh);
  void retrace(std::uint64_t refresh);

 private:
  const Vga& vga_;
  PaletteFilter* filter_ = nullptr;
  std::array<Rgb6, 256> shown_{};
  std::uint64_t shown_version_ = 0;
  std::uint64_t seen_shown_version_ = ~0ULL;
  std::uint64_t filtered_refresh_ = 0;
  std::uint64_t refresh_ = 0;  // the latest retrace
  Frame frame_;
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> scratch_{};
  std::uint64_t memory_version_ = ~0ULL;
  std::uint64_t start_version_ = ~0ULL;
  std::uint64_t palette_version_ = ~0ULL;
  std::uint64_t pixels_serial_ = 0;
  std::uint64_t palette_serial_ = 0;
};

// What changed since a host last looked.
struct Changes {
  bool pixels = false;
  bool palette = false;
  bool any() const { return pixels || palette; }
};

// One host's memory of what it last saw.
class ChangeTracker {
 public:
  // Looks at the screen; reports what differs from this tracker's previous look (everything, the
  // first time and after forget()).
  Changes look(Screen& screen) {
    screen.look();
    const Changes changes{fresh_ || screen.pixels_serial() != pixels_,
                          fresh_ || screen.palette_serial() != palette_};
    pixels_ = screen.pixels_serial();
    palette_ = screen.palette_serial();
    fresh_ = false;
    return changes;
  }
  // The next look reports everything as changed (the host lost what it showed).
  void forget() { fresh_ = true; }

 private:
  bool fresh_ = true;
  std::uint64_t pixels_ = 0;
  std::uint64_t palette_ = 0;
};

// Where the picture goes and the keys come from. Every hook runs on the program's thread.
class Host {
 public:
  virtual ~Host() = default;
  // The BIOS mode set, at machine time `now`: Graphics when the program opens its display, Text when
  // it leaves it.
  virtual void mode_set(Screen& /*screen*/, DisplayMode /*mode*/, Ticks /*now*/) {}
  // The start of vertical retrace number `refresh` (at refresh * kRefreshTicks): the frame boundary.
  // Look at the screen only when a picture is needed: what it holds now is what a host shows until
  // the next retrace (difference D29).
  virtual void retrace(Screen& /*screen*/, std::uint64_t /*refresh*/) {}
  // A complete load of the 256 DAC entries.
  virtual void palette_uploaded(const std::array<Rgb6, 256>& /*dac*/) {}
  // Before every key test: feed waiting input into the keyboard.
  virtual void poll_keys(Keyboard& /*keyboard*/) {}
  // The program's run-time probe (see dos.h).
  virtual void probe(dos::Probe /*event*/, std::int32_t /*a*/, std::int32_t /*b*/) {}
  // Text written to the console: its colour (0..15), or -1 for plain standard output.
  virtual void console_text(std::string_view /*text*/, int /*colour*/) {}
};

}  // namespace glimmora::platform
