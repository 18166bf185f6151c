// The headless run as the command line knows it.
#pragma once

#include "hosts/headless/headless.h"
#include "run/host_descriptor.h"

namespace glimmora::hosts::headless {

inline constexpr run::OptionRow kHeadlessOption{
    .name = "headless",
    .chooses = true,
    .help = "run with no picture on the virtual clock",
    .description =
        "Run with no picture on a virtual clock, as fast as the processor allows, with exactly the "
        "frames, palette uploads and waits of a run on screen. The banner and the exit message "
        "go to standard output."};

inline constexpr const run::OptionRow* kOptions[] = {&kHeadlessOption};

inline constexpr run::HostDescriptor kDescriptor{
    .name = "headless",
    .named_as = "--headless",
    .lacks = "the headless run",
    .options = kOptions,
};

// In the headless run's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::headless
