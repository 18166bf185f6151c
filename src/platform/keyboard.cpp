#include "platform/keyboard.h"

namespace glimmora::platform {

bool Keyboard::push(std::uint8_t code) {
  if (count_ == kCapacity) return false;
  ring_[(head_ + count_) % kCapacity] = code;
  ++count_;
  return true;
}

bool Keyboard::push_extended(std::uint8_t scan_code) {
  if (count_ + 2 > kCapacity) return false;
  push(0);
  push(scan_code);
  return true;
}

int Keyboard::read() {
  if (pushed_back_) {
    const int code = *pushed_back_;
    pushed_back_.reset();
    return code;
  }
  if (count_ == 0) return -1;
  const int code = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return code;
}

void Keyboard::clear() {
  head_ = count_ = 0;
  pushed_back_.reset();
}

}  // namespace glimmora::platform
