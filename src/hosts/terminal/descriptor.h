// The terminal host as the command line knows it: its options and how it is chosen.
#pragma once

#include "hosts/terminal/terminal.h"
#include "run/host_descriptor.h"
#include "run/option_values.h"

namespace glimmora::hosts::term {

inline constexpr run::OptionRow kTerminalOption{
    .name = "terminal",
    .chooses = true,
    .help = "draw in the terminal",
    .description =
        "Draw the picture in the terminal, over SSH too: two pixels per character cell, the largest "
        "4:3 shape that fits, centred on black and fitted again at once when the terminal is "
        "resized. The terminal needs at least 20x8 cells, and its settings, screen, cursor and "
        "colours are always restored. Without an option that chooses, the terminal is used when "
        "no display can be opened and standard output is a terminal."};

inline constexpr run::OptionRow kColorsOption{
    .name = "colors",
    .values = {"MODE"},
    .help = "truecolor or 256 (terminal; default: what the terminal says it supports)",
    .description =
        "truecolor draws with 24-bit colour, 256 with the terminal's 256-colour palette. By default "
        "24-bit colour is used when COLORTERM says truecolor or 24bit. To keep the output small a "
        "24-bit colour may be up to 4 (of 255) off in a channel; black is always exact. With 256, "
        "colours between the palette's are dithered in a fixed pattern, so gradients do not band.",
    .apply = [](run::Settings& s, std::string_view option, run::OptionValues v) {
      s.host<Config>().colours = run::parse_choice<ColourMode>(
          option, v[0], {{"truecolor", ColourMode::TrueColour}, {"256", ColourMode::Palette256}});
    }};

inline constexpr const run::OptionRow* kOptions[] = {&kTerminalOption, &kColorsOption};

inline constexpr run::HostDescriptor kDescriptor{
    .name = "terminal",
    .named_as = "the terminal (--terminal)",
    .lacks = "the terminal display",
    .automatic = true,
    .options = kOptions,
};

// In the terminal's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::term
