// The flash and pattern report: runs the program on the virtual clock, exactly as it runs on screen,
// and measures what the screen shows (see analysis/flash.h) scene by scene and for the whole run.
#pragma once

#include <cstdio>
#include <optional>

#include "run/session.h"

namespace glimmora::hosts::report {

struct Config {
  std::optional<double> seconds;  // display time to measure (this or the run's frames is required)
  bool json = false;              // JSON instead of a table
  std::FILE* out = stdout;
};

// Writes the report; returns 0 when the whole run passes, 1 when something fails. Throws Failure.
int run(const run::RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::report
