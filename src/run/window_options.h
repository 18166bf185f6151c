// The options of the window host, read the same on every system (the SDL window on Linux, the GDI one
// on Windows): full screen or a window, and which monitor. Each window host lists these rows for its
// own settings, a Config with `bool windowed` and `run::Monitor monitor`.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/host_descriptor.h"
#include "run/option_values.h"

namespace glimmora::run {

// Which monitor the picture goes to: the primary one, one by its number (as the system counts them,
// the primary first, from 0), or every monitor at once (a window on each, all showing the same
// picture).
struct Monitor {
  enum class Kind : std::uint8_t { Primary, Number, All };
  Kind kind = Kind::Primary;
  int number = 0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

template <typename Config>
inline constexpr OptionRow kWindowedOption{
    .name = "windowed",
    .chooses = true,
    .help = "a resizable window instead of full screen",
    .description =
        "Show the picture in a resizable window instead of taking the whole screen. The window "
        "starts at 1280x960, or at the largest 4:3 size that fits the screen. Alt+Enter and F11 "
        "switch between full screen and the window at any time.",
    .apply = [](Settings& s, std::string_view, OptionValues) { s.host<Config>().windowed = true; }};

template <typename Config>
inline constexpr OptionRow kMonitorOption{
    .name = "monitor",
    .values = {"N"},
    .help = "full screen on monitor N (0: the primary one, the default), or 'all' of them",
    .description =
        "The monitor for full screen (and where the window opens with --windowed), numbered "
        "from 0 as the display server lists them, the primary monitor first. 'all' shows the "
        "same picture on every monitor at once, a window on each; a key in any of them reaches "
        "the program.",
    .apply = [](Settings& s, std::string_view option, OptionValues v) {
      Monitor& monitor = s.host<Config>().monitor;
      if (v[0] == "all") {
        monitor = {.kind = Monitor::Kind::All};
        return;
      }
      int n = 0;
      const auto [end, error] = std::from_chars(v[0].data(), v[0].data() + v[0].size(), n);
      if (v[0].empty() || error != std::errc() || end != v[0].data() + v[0].size() || n < 0 || n > 63) {
        usage_error("option " + std::string(option) + " takes a monitor number from 0 to 63 or all, not '" +
                    std::string(v[0]) + "'");
      }
      monitor = {.kind = Monitor::Kind::Number, .number = n};
    }};

}  // namespace glimmora::run
