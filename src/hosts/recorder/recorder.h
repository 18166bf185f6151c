// The recorder: runs the program on the virtual clock, exactly as on screen, and writes what the
// screen shows to a GIF, a PNG (or a numbered PNG sequence) or a video, as fast as the machine allows.
#pragma once

#include <optional>
#include <string>

#include "picture/layout.h"
#include "run/session.h"

namespace glimmora::hosts::recorder {

struct Config {
  std::string file;                   // the extension picks the format
  std::optional<double> seconds;      // display time to record (this or the run's frames is required)
  std::optional<double> start;        // display time at which the recording begins (seconds)
  std::optional<int> fps;             // video (or GIF) frame rate
  std::optional<picture::Size> size;  // output size
  std::optional<int> scale;           // output of 320N x 240N
  bool force = false;                 // replace an existing file
  bool quiet = false;                 // no progress bar and no summary
};

// Returns 0 once the recording (and the trace, if any) is complete and in place; throws Failure (and
// leaves nothing behind) when the recording fails.
int run(const run::RunConfig& run, const Config& config);

}  // namespace glimmora::hosts::recorder
