// One scene's picture of palette indexes as an image file: .pgm (the exact indexes) or .png (indexed,
// with a palette for looking at it).
#pragma once

#include <string>

namespace glimmora::hosts::scene_export {

struct Config {
  int scene = 0;     // 0 to 27
  std::string file;  // ends in .pgm or .png
};

// Writes the picture; returns 0, or throws Failure (nothing is left behind).
int run(const Config& config);

}  // namespace glimmora::hosts::scene_export
