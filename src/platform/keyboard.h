// The keyboard as the console key read sees it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace glimmora::platform {

// A queue of key codes as the console key read returns them, with a one-key push-back.
class Keyboard {
 public:
  static constexpr std::size_t kCapacity = 256;

  // Queues one code; returns false (and drops it) when the queue is full.
  bool push(std::uint8_t code);
  // Queues a key without a character code: 0, then its scan code.
  bool push_extended(std::uint8_t scan_code);
  bool has_key() const { return pushed_back_.has_value() || count_ > 0; }
  // The next code, or -1 when none is waiting.
  int read();
  void unread(std::uint8_t code) { pushed_back_ = code; }
  void clear();

 private:
  std::array<std::uint8_t, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::optional<std::uint8_t> pushed_back_;
};

}  // namespace glimmora::platform
