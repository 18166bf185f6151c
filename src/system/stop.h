// A request to end the run as Escape does. Set from anywhere: the program's thread, a display thread,
// a signal handler; read by the machine at its next key test and by waits on the real clock.
#pragma once

#include <atomic>

namespace glimmora::system {

class StopRequest {
 public:
  static_assert(std::atomic<bool>::is_always_lock_free,
                "a stop request must be settable in a signal handler");

  // Async-signal-safe and thread-safe.
  void request() noexcept { requested_.store(true, std::memory_order_release); }
  bool requested() const noexcept { return requested_.load(std::memory_order_acquire); }
  void clear() noexcept { requested_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> requested_{false};
};

}  // namespace glimmora::system
