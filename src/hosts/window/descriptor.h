// The window host as the command line knows it: its options and how it is chosen.
#pragma once

#include <charconv>
#include <string>

#include "hosts/window/window.h"
#include "run/host_descriptor.h"
#include "run/option_values.h"

namespace glimmora::hosts::window {

inline constexpr run::OptionRow kWindowedOption{
    .name = "windowed",
    .chooses = true,
    .help = "a resizable window instead of full screen",
    .description =
        "Show the picture in a resizable window instead of taking the whole screen. The window "
        "starts at 1280x960, or at the largest 4:3 size that fits the screen. Alt+Enter and F11 "
        "switch between full screen and the window at any time.",
    .apply = [](run::Settings& s, std::string_view, run::OptionValues) { s.host<Config>().windowed = true; }};

inline constexpr run::OptionRow kMonitorOption{
    .name = "monitor",
    .values = {"N"},
    .help = "full screen on monitor N (0: the primary one, the default), or 'all' of them",
    .description =
        "The monitor for full screen (and where the window opens with --windowed), numbered "
        "from 0 as the display server lists them, the primary monitor first. 'all' shows the "
        "same picture on every monitor at once, a window on each; a key in any of them reaches "
        "the program.",
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      Monitor& monitor = s.host<Config>().monitor;
      if (v[0] == "all") {
        monitor = {.kind = Monitor::Kind::All};
        return;
      }
      int n = 0;
      const auto [end, error] = std::from_chars(v[0].data(), v[0].data() + v[0].size(), n);
      if (v[0].empty() || error != std::errc() || end != v[0].data() + v[0].size() || n < 0 || n > 63) {
        run::usage_error("option " + std::string(option) +
                         " takes a monitor number from 0 to 63 or all, not '" + std::string(v[0]) + "'");
      }
      monitor = {.kind = Monitor::Kind::Number, .number = n};
    }};

inline constexpr const run::OptionRow* kOptions[] = {&kWindowedOption, &run::kScaleModeOption,
                                                     &kMonitorOption};

inline constexpr run::HostDescriptor kDescriptor{
    .name = "window",
    .named_as = "the window (--windowed)",
    .lacks = "the window (SDL2)",
    .automatic = true,
    .options = kOptions,
};

// In the window's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::window
