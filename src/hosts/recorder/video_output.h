// The recording as a video made by ffmpeg.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/recorder/geometry.h"
#include "hosts/recorder/outputs.h"
#include "hosts/recorder/video.h"

namespace glimmora::hosts::recorder {

// The recording as a video of `fps` frames a second, encoded by ffmpeg as it goes. `interrupted` tells
// a blocked write to ffmpeg to give up.
std::unique_ptr<Output> open_video(const std::string& path, bool force, VideoFormat format,
                                   const Geometry& geometry, int fps, std::function<bool()> interrupted);

}  // namespace glimmora::hosts::recorder
