// The latest picture, handed from the program's thread to a thread that draws it. The program's
// thread never waits for more than a copy; the drawing thread takes what is new when it wakes, and
// pictures it had no time for are simply replaced.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/frame.h"

namespace glimmora::picture {

class PictureMailbox {
 public:
  struct Picture {
    std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight> pixels{};
    std::array<platform::Rgb6, 256> dac{};
  };
  struct Taken {
    bool pixels = false;  // the indexes are new
    bool any = false;     // the indexes or the colours are
  };

  // From the program's thread: the 320x200 indexes and the DAC, each nullptr when unchanged. True
  // when the drawing thread should be woken: the first news since it last took.
  bool put(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>* dac) {
    if (!pixels && !dac) return false;
    {
      std::lock_guard lock(mutex_);
      if (pixels) {
        std::memcpy(box_.pixels.data(), pixels, box_.pixels.size());
        pixels_new_ = true;
      }
      if (dac) {
        box_.dac = *dac;
        dac_new_ = true;
      }
    }
    return !wake_pending_.exchange(true, std::memory_order_acq_rel);
  }

  // From the drawing thread: copies what is new into `current` and says what that was.
  Taken take(Picture& current) {
    std::lock_guard lock(mutex_);
    wake_pending_.store(false, std::memory_order_release);
    const Taken taken{pixels_new_, pixels_new_ || dac_new_};
    if (pixels_new_) current.pixels = box_.pixels;
    if (dac_new_) current.dac = box_.dac;
    pixels_new_ = dac_new_ = false;
    return taken;
  }

 private:
  std::mutex mutex_;
  Picture box_;
  bool pixels_new_ = false;
  bool dac_new_ = false;
  std::atomic<bool> wake_pending_{false};
};

}  // namespace glimmora::picture
