// The ways to run the program. Each returns the exit status of the run (the command line's word
// count) or throws app::Failure with one message for the user.
#pragma once

#include "app/options.h"

namespace glimmora::hosts {

int run_headless(const app::Options& options);
int run_window(const app::Options& options);
int run_terminal(const app::Options& options);
int run_record(const app::Options& options);

// True when a window can be opened: a display server is named in the environment and answers.
bool display_available();

}  // namespace glimmora::hosts

namespace glimmora::app {
// Writes scene N's picture of palette indexes to FILE (.pgm or .png).
int export_scene(int scene, const std::string& file);
}  // namespace glimmora::app
