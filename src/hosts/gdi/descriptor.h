// The Windows window host as the command line knows it: the same options as the window of other
// systems, and chosen the same way (by default, or with --windowed).
#pragma once

#include "hosts/gdi/gdi.h"
#include "run/host_descriptor.h"
#include "run/window_options.h"

namespace glimmora::hosts::gdi {

inline constexpr const run::OptionRow* kOptions[] = {&run::kWindowedOption<Config>, &run::kScaleModeOption,
                                                     &run::kMonitorOption<Config>};

inline constexpr run::HostDescriptor kDescriptor{
    .name = "gdi",
    .named_as = "the window (--windowed)",
    .lacks = "the window (GDI)",
    .automatic = true,
    .options = kOptions,
};

// In the host's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::gdi
