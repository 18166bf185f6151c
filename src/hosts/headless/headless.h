// No picture: the program on the virtual clock, as fast as the processor allows, with its banner and
// exit message on standard output.
#pragma once

#include "run/session.h"

namespace glimmora::hosts::headless {

// Returns the run's exit status.
int run(const run::RunConfig& run);

}  // namespace glimmora::hosts::headless
