// Writing image files: 8-bit indexed PNG. (Files that appear only when complete: hosts/atomic_file.h.)
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/frame.h"

namespace glimmora::picture {

// Writes an 8-bit indexed PNG (pixels row by row, top row first, one palette index per byte) with the
// given 256-colour palette, and flushes it; throws system::Failure(kExitIo) on a write error. `out` has
// no name here, so the message is the reason alone (e.g. "No space left on device"): callers put the
// file's name in front.
void write_indexed_png(std::FILE* out, const std::uint8_t* pixels, int width, int height,
                       const platform::Rgb8* palette256);

}  // namespace glimmora::picture
