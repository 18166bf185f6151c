// The guest host as the command line knows it: its options and how it is chosen.
#pragma once

#include <string>

#include "hosts/guest/guest.h"
#include "run/host_descriptor.h"
#include "run/option_values.h"
#include "run/window_id.h"

namespace glimmora::hosts::guest {

// -root and -window-id, with one dash, are these options, as screensaver frontends pass them
// (difference D5).
inline constexpr run::OptionRow kRootOption{
    .name = "root",
    .chooses = true,
    .help =
        "draw into the screensaver's window (or the desktop), as a display hack does\n"
        "(also -root)",
    .description =
        "Draws into the window named by XSCREENSAVER_WINDOW (hexadecimal with 0x, or decimal), "
        "else into the virtual root window (__SWM_VROOT), else the root window, as a display "
        "hack of a screensaver does: the picture in its 4:3 shape centred on black, following "
        "the window's size, with no keys read and nothing done to the pointer or the screen "
        "saver. It ends when asked to (SIGTERM), when the window is destroyed or when the X "
        "server goes away.",
    .single_dash = true,
    .apply = [](run::Settings& s, std::string_view, run::OptionValues) { s.host<Config>().root = true; }};

inline constexpr run::OptionRow kWindowIdOption{
    .name = "window-id",
    .values = {"ID"},
    .chooses = true,
    .help = "draw into the X window ID (0x... or decimal) as --root does (also -window-id)",
    .description =
        "As --root, into the window ID made by another program (the preview of a screensaver's "
        "settings); it wins over --root.",
    .single_dash = true,
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      const auto id = run::parse_window_id(v[0]);
      if (!id) {
        run::usage_error("option " + std::string(option) +
                         " takes a window id, hexadecimal with 0x or decimal, not '" + std::string(v[0]) +
                         "'");
      }
      s.host<Config>().window = id;
    }};

inline constexpr run::OptionRow kBannerOption{
    .name = "banner",
    .help = "print the banner and exit message, which --root and --window-id leave out\n(also -banner)",
    .description =
        "A run in a screensaver's window prints nothing on standard output (a screensaver "
        "starts and ends it many times a day and logs what it prints); --banner prints the "
        "banner and the exit message as other runs do.",
    .single_dash = true,
    .apply = [](run::Settings& s, std::string_view, run::OptionValues) { s.host<Config>().banner = true; }};

inline constexpr const run::OptionRow* kOptions[] = {&kRootOption, &kWindowIdOption, &kBannerOption,
                                                     &run::kScaleModeOption};

inline constexpr run::HostDescriptor kDescriptor{
    .name = "guest",
    .named_as = "a screensaver's window (--root, --window-id)",
    .lacks = "drawing into another program's window (Xlib)",
    .options = kOptions,
    .adjust_run =
        [](run::RunConfig& run_config, const run::Settings& s) {
          run_config.quiet = run_config.quiet || !s.host<Config>().banner;
        },
};

// In the guest's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::guest
