// The terminal host: the picture in the terminal on standard output, keys from the terminal.
#pragma once

#include "hosts/terminal/colour_mode.h"
#include "run/session.h"

namespace glimmora::hosts::term {

struct Config {
  ColourMode colours = ColourMode::Auto;
};

// True when standard output is a terminal and TERM says it understands escape sequences (it is
// set, and neither dumb nor unknown).
bool available();

// Returns the run's exit status; throws Failure when there is no usable terminal (not a terminal,
// TERM unset, dumb or unknown, too small).
int run(const run::RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::term
