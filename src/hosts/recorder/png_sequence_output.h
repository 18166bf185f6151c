// The recording as a numbered sequence of PNG files.
#pragma once

#include <memory>
#include <string>

#include "hosts/recorder/geometry.h"
#include "hosts/recorder/outputs.h"
#include "hosts/recorder/sequence.h"

namespace glimmora::hosts::recorder {

// Every picture of the recording as a numbered PNG, the names made by `pattern` from FILE. The pictures
// are written to a hidden folder next to them and moved in together once the recording is complete.
// The old sequence, the files whose names the pattern makes, is replaced as a whole then, and only
// then: those the new one has again are replaced, the others removed. Files with other names are left
// alone.
std::unique_ptr<Output> open_png_sequence(const std::string& file, const NumberPattern& pattern, bool force,
                                          const Geometry& geometry);

}  // namespace glimmora::hosts::recorder
