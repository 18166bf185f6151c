// The run's signals (interrupt, terminate, hang-up, quit) are handled on the program's thread, where
// they end the run. A thread of our own that must never be interrupted by them says so first.
#pragma once

namespace glimmora::system {

// Keeps the run's signals away from the calling thread.
void keep_run_signals_away();

}  // namespace glimmora::system
