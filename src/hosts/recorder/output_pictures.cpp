/*
 * Scales a picture's indexes once and keeps the result with them, and writes indexed PNGs with the
 * palette widened from 6 to 8 bits a channel.
 */
#include "hosts/recorder/output_pictures.h"

#include <vector>

#include "picture/image_io.h"
#include "system/failure.h"

namespace glimmora::hosts::recorder {

namespace {

std::vector<platform::Rgb8> expand(const std::array<platform::Rgb6, 256>& dac) {
  std::vector<platform::Rgb8> palette(256);
  for (std::size_t i = 0; i < 256; ++i) palette[i] = platform::expand6(dac[i]);
  return palette;
}

}  // namespace

// The result points into `pixels` and is valid only while its vectors are unchanged. The kept copy
// does not record its size, so one Pixels must always meet scalers of the same size.
const std::uint8_t* scaled(const picture::IndexScaler& scaler, Pixels& pixels) {
  if (scaler.identity()) return pixels.indexes.data();
  if (pixels.scaled.empty()) {
    pixels.scaled.resize(static_cast<std::size_t>(scaler.width()) *
                         static_cast<std::size_t>(scaler.height()));
    scaler.scale(pixels.indexes.data(), pixels.scaled.data());
  }
  return pixels.scaled.data();
}

void write_png(system::AtomicFile& file, const std::string& name, const std::uint8_t* pixels, int width,
               int height, const std::array<platform::Rgb6, 256>& dac) {
  const auto palette = expand(dac);
  try {
    picture::write_indexed_png(file.file(), pixels, width, height, palette.data());
  } catch (const system::Failure& failure) {
    throw system::Failure(failure.exit_code(), "cannot write " + name + ": " + failure.what());
  }
}

// Call it before the first read or write on the file, as setvbuf requires.
void give_big_buffer(std::FILE* file) {
  std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
}

}  // namespace glimmora::hosts::recorder
