// The recording's last picture as a PNG.
#pragma once

#include <memory>
#include <string>

#include "hosts/recorder/geometry.h"
#include "hosts/recorder/outputs.h"

namespace glimmora::hosts::recorder {

// The last picture of the recording as a PNG, written when it ends.
std::unique_ptr<Output> open_png(const std::string& path, bool force, const Geometry& geometry);

}  // namespace glimmora::hosts::recorder
