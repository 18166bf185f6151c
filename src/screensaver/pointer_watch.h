// When the pointer has moved enough to end the screensaver. Windows sends a mouse move as soon as a
// window appears under the pointer, and a desk that is bumped moves a mouse a pixel or two: only a
// move of more than a few pixels away from where the pointer was first seen counts.
#pragma once

#include <cstdlib>
#include <optional>

namespace glimmora::screensaver {

class PointerWatch {
 public:
  // Pixels the pointer may stray along either axis.
  static constexpr int kTolerance = 4;

  // The pointer is at (x, y) now: true when that is more than kTolerance pixels from the first
  // position seen (which itself never counts).
  bool moved(int x, int y) {
    if (!first_x_) {
      first_x_ = x;
      first_y_ = y;
      return false;
    }
    return std::abs(x - *first_x_) > kTolerance || std::abs(y - first_y_) > kTolerance;
  }

 private:
  std::optional<int> first_x_;
  int first_y_ = 0;
};

}  // namespace glimmora::screensaver
