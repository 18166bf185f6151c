// The recording as an animated GIF.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hosts/recorder/geometry.h"
#include "hosts/recorder/outputs.h"

namespace glimmora::hosts::recorder {

// An animated GIF, written as the recording goes. With `fps`, the picture is taken every 1/fps s (as a
// video's frames are), and a frame starts only where that picture differs; without, every change
// starts one.
std::unique_ptr<Output> open_gif(const std::string& path, bool force, const Geometry& geometry,
                                 std::optional<int> fps);

}  // namespace glimmora::hosts::recorder
