// No picture: the program on the virtual clock, as fast as the processor allows (difference D22),
// with its banner and exit message on standard output, where the banner stays (difference D17).
#pragma once

#include "run/session.h"

namespace glimmora::hosts::headless {

// Returns the run's exit status.
int run(const run::RunConfig& run);

}  // namespace glimmora::hosts::headless
