// The window host as the command line knows it: its options and how it is chosen.
#pragma once

#include "hosts/window/window.h"
#include "run/host_descriptor.h"
#include "run/window_options.h"

namespace glimmora::hosts::window {

// The rows the window hosts of every system share (run/window_options.h).
inline constexpr const run::OptionRow* kOptions[] = {&run::kWindowedOption<Config>, &run::kScaleModeOption,
                                                     &run::kMonitorOption<Config>};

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
