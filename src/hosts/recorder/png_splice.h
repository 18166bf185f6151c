// PNG files of one picture of palette indexes under many palettes. The compressed pixels (IDAT) do not
// depend on the palette (PLTE), so a picture is compressed once and each file is the same bytes around
// a new PLTE chunk.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/frame.h"

namespace glimmora::hosts::recorder {

struct PngParts {
  std::vector<std::uint8_t> head;  // signature and IHDR
  std::vector<std::uint8_t> tail;  // IDAT chunks and IEND
};

// Compresses width x height indexes (with the shared PNG writer) and cuts the result around its
// palette. Throws system::Failure (kExitIo) if the writer fails.
PngParts png_parts(const std::uint8_t* pixels, int width, int height);

// The complete PNG file of `parts` under `dac` (6-bit colours, shown expanded to 8 bits).
void assemble_png(const PngParts& parts, const std::array<platform::Rgb6, 256>& dac,
                  std::vector<std::uint8_t>& out);

}  // namespace glimmora::hosts::recorder
