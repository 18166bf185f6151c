// The virtual PC behind dos.h: a register-level VGA, the keyboard queue, the clock, the console,
// the random-number generator and the calendar, all in one struct so that a test can build a fresh
// machine. Hosts plug in through the Host interface and see the screen only as Frames.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/frame.h"

namespace glimmora::platform {

// --- Time ---------------------------------------------------------------------------------------------
// Time is counted in ticks of the VGA's 25.175 MHz dot clock. The 320x200 256-colour mode scans
// 449 lines of 800 dots per refresh: 70.086 Hz.
using Ticks = std::int64_t;
inline constexpr Ticks kDotClockHz = 25'175'000;
inline constexpr Ticks kTicksPerMillisecond = kDotClockHz / 1000;
inline constexpr Ticks kRefreshTicks = 800 * 449;
// The vertical sync pulse, during which input status 1 reports a retrace, lasts two lines.
inline constexpr Ticks kRetraceTicks = 2 * 800;

// Refresh n (n >= 0) begins with its vertical retrace at n * kRefreshTicks.
constexpr bool in_retrace(Ticks t) {
  return t % kRefreshTicks < kRetraceTicks;
}
// One tick is 1e9 / 25.175e6 = 40000 / 1007 ns. Rounded up, so that a clock reading taken at the
// returned time (truncated back to ticks) is never earlier than t.
constexpr std::int64_t to_nanoseconds(Ticks t) {
  return t / 1007 * 40000 + (t % 1007 * 40000 + 1006) / 1007;
}
// Whole ticks elapsed in ns nanoseconds (truncated).
constexpr Ticks from_nanoseconds(std::int64_t ns) {
  return ns / 40000 * 1007 + ns % 40000 * 1007 / 40000;
}

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Ticks now() = 0;
  // Returns once now() >= t. Never spins.
  virtual void wait_until(Ticks t) = 0;
  // True when time passes by itself (the process is paced by the wall clock).
  virtual bool is_real() const = 0;
};

// Time moves only when the program waits, so a run goes as fast as the CPU allows while its
// sequence of frames, uploads and waits is exactly the one of a real run.
class VirtualClock final : public Clock {
 public:
  Ticks now() override { return now_; }
  void wait_until(Ticks t) override {
    if (t > now_) now_ = t;
  }
  bool is_real() const override { return false; }

 private:
  Ticks now_ = 0;
};

// The wall clock (monotonic), counted from the clock's construction; waiting sleeps.
class RealClock final : public Clock {
 public:
  RealClock();
  Ticks now() override;
  void wait_until(Ticks t) override;
  bool is_real() const override { return true; }

  // While set, waits return at once, before their time: a run that was asked to end does not sit out
  // its remaining pauses. Async-signal-safe.
  static void set_cut_short(bool on);
  static bool cut_short();

 private:
  std::int64_t origin_ns_;
};

// --- VGA ----------------------------------------------------------------------------------------------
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

  friend class Machine;
};

// --- Keyboard -------------------------------------------------------------------------------------------
// A queue of key codes as the console key read returns them, with a one-key push-back.
class Keyboard {
 public:
  static constexpr std::size_t kCapacity = 256;

  // Queues one code; returns false (and drops it) when the queue is full.
  bool push(std::uint8_t code);
  // Queues a key without a character code: 0, then its scan code.
  bool push_extended(std::uint8_t scan_code);
  bool has_key() const { return pushed_back_.has_value() || count_ > 0; }
  // The next code, or -1 when none is waiting.
  int read();
  void unread(std::uint8_t code) { pushed_back_ = code; }
  void clear();

 private:
  std::array<std::uint8_t, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::optional<std::uint8_t> pushed_back_;
};

// --- Console ----------------------------------------------------------------------------------------------
// Standard output and the text console. Text colours become ANSI colour codes when enabled.
class Console {
 public:
  void write_stdout(std::string_view text);
  void write_console(std::string_view text);
  void set_colour(int colour);
  int colour() const { return colour_; }

  std::FILE* out = stdout;
  bool ansi_colours = false;

 private:
  int colour_ = 7;
};

// The ANSI escape that selects one of the 16 text colours as foreground.
std::string_view ansi_colour(int colour);

// --- Random numbers -----------------------------------------------------------------------------------
// The C standard's example generator, so one seed gives one run on every platform and build.
class Rng {
 public:
  void seed(std::uint32_t s) { next_ = s; }
  int next() {
    if (source) return source();
    next_ = next_ * 1103515245u + 12345u;
    return static_cast<int>((next_ / 65536u) % 32768u);
  }
  std::uint32_t state() const { return next_; }

  // When set, values come from here instead (tests script the draws).
  std::function<int()> source;

 private:
  std::uint32_t next_ = 1;
};

// --- Hosts --------------------------------------------------------------------------------------------
class Machine;

// Where the picture goes and the keys come from. Every hook runs on the program's thread.
class Host {
 public:
  virtual ~Host() = default;
  // The BIOS mode set: Graphics when the program opens its display, Text when it leaves it.
  virtual void mode_set(Machine& /*machine*/, DisplayMode /*mode*/) {}
  // The start of vertical retrace number `refresh`: the frame boundary. machine.vga() holds what the
  // screen shows; scan it out only when a Frame is needed.
  virtual void retrace(Machine& /*machine*/, std::uint64_t /*refresh*/) {}
  // A complete load of the 256 DAC entries.
  virtual void palette_uploaded(Machine& /*machine*/) {}
  // Before every key test: feed waiting input into machine.keyboard().
  virtual void poll_keys(Machine& /*machine*/) {}
  // The program's run-time probe (see dos.h).
  virtual void probe(Machine& /*machine*/, dos::Probe /*event*/, std::int32_t /*a*/, std::int32_t /*b*/) {}
};

// --- The machine ------------------------------------------------------------------------------------
class Machine {
 public:
  explicit Machine(Clock& clock);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  Keyboard& keyboard() { return keyboard_; }
  Console& console() { return console_; }
  Rng& rng() { return rng_; }
  Clock& clock() { return clock_; }

  void add_host(Host& host) { hosts_.push_back(&host); }
  void remove_host(Host& host);

  // Calendar: the system's unless fixed here.
  std::optional<std::int64_t> fixed_time;
  std::optional<dos::Date> fixed_date;

  // Frame number as last reported by the program (0 during start-up).
  std::int32_t frame() const { return frame_; }
  // Retraces begun so far; retrace n starts at n * kRefreshTicks.
  std::uint64_t refresh() const { return delivered_refresh_; }

  // Port I/O and memory, as dos.h presents them.
  void outp(std::uint16_t port, std::uint8_t value) {
    last_status_ = -1;
    if (vga_.write_port(port, value)) [[unlikely]]
      announce_upload();
  }
  std::uint8_t inp(std::uint16_t port);
  void write_memory(std::uint16_t address, std::uint8_t value);
  void fill_memory(std::uint16_t address, std::uint8_t value, std::uint16_t count);
  void set_mode(std::uint8_t mode);
  bool kbhit();
  int getch();
  void delay(std::uint16_t milliseconds);
  void probe(dos::Probe event, std::int32_t a, std::int32_t b);

  // Moves time forward to t, handing every retrace begun on the way to the hosts.
  void advance_to(Ticks t);

 private:
  void deliver_retraces_up_to(Ticks t);
  void announce_upload();

  Clock& clock_;
  Vga vga_;
  Keyboard keyboard_;
  Console console_;
  Rng rng_;
  std::vector<Host*> hosts_;
  std::int32_t frame_ = 0;
  std::uint64_t delivered_refresh_ = 0;
  int last_status_ = -1;  // value of the previous input-status read, -1 after any other access
};

// The machine that dos.h talks to. Installing nullptr uninstalls.
void install(Machine* machine);
namespace detail {
inline Machine* installed_machine = nullptr;
[[noreturn]] void no_machine();
}  // namespace detail
// The installed machine; throws std::logic_error when there is none.
inline Machine& current() {
  if (!detail::installed_machine) [[unlikely]]
    detail::no_machine();
  return *detail::installed_machine;
}

// Installs a machine for the lifetime of the guard.
class Installed {
 public:
  explicit Installed(Machine& machine) { install(&machine); }
  ~Installed() { install(nullptr); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

}  // namespace glimmora::platform
