// The files a recording writes, chosen by the extension of --record FILE: an animated GIF, the last
// picture as a PNG, every picture as a numbered PNG sequence, or a video made by ffmpeg.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/recorder/capture.h"
#include "hosts/recorder/recorder.h"
#include "system/failure.h"

namespace glimmora::hosts::recorder {

class Output : public PictureSink {
 public:
  // The recording ended at display time `end` with `last` on screen: writes the rest of the output.
  virtual void complete(Ticks end, const Picture& last) = 0;
  // Puts the completed output in place. Until then nothing appears under the names asked for, and an
  // Output destroyed without committing leaves nothing behind.
  virtual void commit() = 0;
  // What was written, for the closing line: "123 frames", "1 picture" ...
  virtual std::string summary() const = 0;
};

// Refuses (usage) an `other` output of the run (the trace, given as `option` FILE) that is the
// recording's own file, or one of the names of its sequence: the same name however written, or the
// same existing file under another name.
void keep_apart(const Config& config, const std::string& option, const std::string& other);

// Checks FILE and the options that go with it, refuses to replace an existing file without --force,
// and opens the output (for video, starts ffmpeg). `interrupted` tells a blocked write to give up.
// Throws system::Failure.
std::unique_ptr<Output> open_output(const Config& config, std::function<bool()> interrupted);

}  // namespace glimmora::hosts::recorder
