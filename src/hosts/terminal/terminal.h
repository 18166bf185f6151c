// The terminal host: the picture in the terminal on standard output, keys from the terminal.
#pragma once

#include "run/session.h"

namespace glimmora::hosts::term {

enum class Colours { Auto, TrueColour, Palette256 };

struct Config {
  // Auto: 24-bit colour where COLORTERM says the terminal has it, the 256-colour palette otherwise.
  Colours colours = Colours::Auto;
};

// True when standard output is a terminal and TERM says it understands escape sequences (it is
// set, and neither dumb nor unknown).
bool available();

// Returns the run's exit status; throws Failure when there is no usable terminal (not a terminal,
// TERM unset, dumb or unknown, too small).
int run(const run::RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::term
