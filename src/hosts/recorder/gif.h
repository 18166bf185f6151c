// Animated GIF output in which every frame carries its own 256-colour table. The picture's pixels
// are palette indexes and change rarely, while the palette changes at nearly every frame: the
// compressed pixels of a picture are made once and repeated under each new colour table.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/frame.h"

namespace glimmora::hosts::recorder {

// The compressed image data of one GIF frame (LZW minimum code size, data sub-blocks, block
// terminator) for a width x height picture of 8-bit palette indexes. Compressed by giflib.
std::vector<std::uint8_t> gif_image_data(const std::uint8_t* pixels, int width, int height);

// Writes an animated, endlessly looping GIF to `out`, frame by frame. Throws system::Failure naming
// `name` when a write fails.
class GifWriter {
 public:
  GifWriter(std::FILE* out, int width, int height, std::string name);

  // One frame: the whole picture, `image_data` from gif_image_data, shown with `palette` for
  // `delay_cs` hundredths of a second (1 to 65535).
  void frame(const std::vector<std::uint8_t>& image_data, const std::array<platform::Rgb6, 256>& palette,
             int delay_cs);
  // Ends the file and flushes it.
  void finish();

  std::uint64_t frames() const { return frames_; }
  std::uint64_t total_delay_cs() const { return total_delay_; }

 private:
  void put(const void* data, std::size_t size);

  std::FILE* out_;
  int width_;
  int height_;
  std::string name_;
  std::uint64_t frames_ = 0;
  std::uint64_t total_delay_ = 0;
};

}  // namespace glimmora::hosts::recorder
