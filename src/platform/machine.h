// The virtual PC behind dos.h: the VGA, the keyboard queue, the clock, the console, the random-number
// generator and the calendar, in one object so that a test can build a fresh machine. Hosts plug in
// through the contract in host.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/frame.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "system/stop.h"

namespace glimmora::platform {

// --- Random numbers -----------------------------------------------------------------------------------
// The C standard's example generator, so one seed gives one run on every platform and build
// (difference D8).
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
  // What hosts see of the VGA.
  Screen& screen() { return screen_; }

  void add_host(Host& host) { hosts_.push_back(&host); }
  void remove_host(Host& host);

  // Asks the running program to end as Escape does: Escape is waiting at its next key test (ahead of
  // any other key), and waits on the real clock end early. Safe from any thread and from a signal
  // handler.
  void request_stop() noexcept { stop_.request(); }
  bool stop_requested() const noexcept { return stop_.requested(); }
  system::StopRequest& stop_request() noexcept { return stop_; }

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
  void poll_keys();

  Clock& clock_;
  Vga vga_;
  Keyboard keyboard_;
  Console console_;
  Rng rng_;
  std::vector<Host*> hosts_;
  std::int32_t frame_ = 0;
  std::uint64_t delivered_refresh_ = 0;
  int last_status_ = -1;  // value of the previous input-status read, -1 after any other access
  system::StopRequest stop_;
  Screen screen_{vga_};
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
