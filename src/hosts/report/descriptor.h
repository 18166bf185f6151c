// The flash report as the command line knows it: its options and the check of its length.
#pragma once

#include "hosts/report/report.h"
#include "run/host_descriptor.h"
#include "run/option_values.h"

namespace glimmora::hosts::report {

// Ties the flash report into the command line through constant tables. The option rows hold names,
// help texts and, for JSON, a callback that stores the choice in this host's Config inside the
// run's settings. The descriptor gathers these rows with a check of the run's length, and the
// runner later builds its Config from the same settings, so a value stored here reaches the report
// without other wiring.
inline constexpr run::OptionRow kFlashReportOption{
    .name = "flash-report",
    .chooses = true,
    .help =
        "measure flashes and striped patterns as shown at 1024x768 and report them\n"
        "(on the virtual clock, for --seconds S or --frames N)",
    .description =
        "Run on the virtual clock as --record does, for --seconds S or --frames N, and report, scene by "
        "scene and for the whole run, what the screen shows at 1024x768 measured against the WCAG 2.x "
        "general flash and red flash thresholds: the most flashes a second at any point, and the "
        "largest share of a 341x256 field (10 degrees of view) flashing more than three times in the "
        "worst second; and the striped pattern with the most light/dark pairs across such a field, with "
        "its contrast. A run passes when that share stays under 25 % for both kinds of flash and no "
        "pattern has more than five pairs at a contrast of 0.5 or more. The program's messages are left "
        "out. Exit status 0 when the whole run passes, 1 when it does not."};

inline constexpr run::OptionRow kJsonOption{
    .name = "json",
    .help = "write the flash report as JSON",
    .description =
        "Write the flash report as one JSON object: the figures of each scene and of the whole run.",
    .apply = [](run::Settings& s, std::string_view, run::OptionValues) { s.host<Config>().json = true; }};

// The length uses the shared seconds row, so it lands in the common settings and not in Config;
// the runner copies it across before the report starts.
inline constexpr const run::OptionRow* kOptions[] = {&kFlashReportOption, &run::kSecondsOption, &kJsonOption};

inline constexpr run::HostDescriptor kDescriptor{
    .name = "report",
    .named_as = "--flash-report",
    .lacks = "the flash report",
    .options = kOptions,
    .check =
        [](const run::Settings& s) {
          // A seed given with --stay is named before a missing length, as for every other run.
          run::check_stay(s);
          // A run needs exactly one length: --seconds 5 alone or --frames 300 alone gets through,
          // both together stop here and neither stops at the next test.
          if (s.seconds && s.frames)
            run::usage_error("give either --seconds or --frames for --flash-report, not both");
          if (!s.seconds && !s.frames)
            run::usage_error("--flash-report needs the length of the run: --seconds S or --frames N");
        },
};

// In the flash report's own library.
extern const run::HostRunner kRunner;

}  // namespace glimmora::hosts::report
