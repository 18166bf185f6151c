// Time in a recording: display time runs from the first refresh of the graphics screen, in ticks of
// the dot clock. Two ways to turn the screen's pictures into frames of an output:
//  - GifTimeline: one frame per picture change, delays in hundredths of a second;
//  - VideoTimeline: a constant frame rate, each frame showing the picture on screen at its time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "platform/machine.h"

namespace glimmora::hosts::recorder {

using platform::Ticks;

inline constexpr Ticks kTicksPerCentisecond = platform::kDotClockHz / 100;  // 251750

// The nearest hundredth of a second to t (t >= 0), halves rounded up.
constexpr std::int64_t nearest_centisecond(Ticks t) {
  return (t + kTicksPerCentisecond / 2) / kTicksPerCentisecond;
}

// Display time in ticks for a length in seconds, to the nearest tick.
inline Ticks seconds_to_ticks(double seconds) {
  return std::llround(seconds * static_cast<double>(platform::kDotClockHz));
}

// Plans the frames of a GIF from the moments the picture changes.
//
// A GIF frame lasts a whole number of hundredths, and viewers show frames shorter than 2 hundredths
// badly, so frames are at least 2 hundredths long (at most 50 a second), while the screen may change
// at every refresh (70 a second). Each frame starts at a whole hundredth placed on the change it
// shows:
//  - a change starts a new frame at the nearest hundredth, or as soon as the frame before has had its
//    2 hundredths, provided that is less than one hundredth after the change;
//  - otherwise the change replaces the picture of the frame still open (that picture was on screen
//    for at most 2 hundredths).
// So every picture shown for longer than 2 hundredths gets a frame of its own, every frame starts
// less than one hundredth away from its picture's own start, and because the starts are whole
// hundredths placed on the true times, the rounding errors never add up: the delays sum to the
// display time rounded to the hundredth.
//
// At the end the last frame gets its 2 hundredths as well and shows the picture on screen at the end,
// which can cost a picture of the last few hundredths its frame.
//
// Frames are handed out through `emit` once their delays are certain (up to three are held back,
// since the end of the recording can still move or merge the last ones).
template <typename Picture>
class GifTimeline {
 public:
  using Emit = std::function<void(Picture&& picture, int delay_cs)>;
  static constexpr std::int64_t kMinDelay = 2;
  static constexpr std::int64_t kMaxDelay = 65535;  // the field is 16 bits; longer pictures repeat

  explicit GifTimeline(Emit emit) : emit_(std::move(emit)) {}

  // The screen shows `picture` from display time `start` on (starts never decrease; the first
  // picture is the one at time 0).
  void change(Ticks start, Picture picture) {
    if (slots_.empty()) {
      slots_.push_back(Slot{std::move(picture), 0});
      return;
    }
    Slot& open = slots_.back();
    const std::int64_t begin = std::max(nearest_centisecond(start), open.start + kMinDelay);
    if (begin * kTicksPerCentisecond - start < kTicksPerCentisecond) {
      slots_.push_back(Slot{std::move(picture), begin});
      while (slots_.size() > 3) emit_front(slots_[1].start - slots_[0].start);
    } else {
      open.picture = std::move(picture);
    }
  }

  // The recording ends at display time `end`: hands out the frames still held.
  void finish(Ticks end) {
    const std::int64_t last = nearest_centisecond(end);
    // The last frame needs its 2 hundredths too. It starts earlier if the frame before can spare the
    // time; otherwise its picture, the one on screen at the end, takes over the frame before.
    while (slots_.size() > 1 && slots_.back().start > last - kMinDelay) {
      Slot& before = slots_[slots_.size() - 2];
      if (last - kMinDelay >= before.start + kMinDelay) {
        slots_.back().start = last - kMinDelay;
      } else {
        before.picture = std::move(slots_.back().picture);
        slots_.pop_back();
      }
    }
    while (slots_.size() > 1) emit_front(slots_[1].start - slots_[0].start);
    if (!slots_.empty()) emit_front(std::max<std::int64_t>(last - slots_.front().start, 1));
  }

 private:
  struct Slot {
    Picture picture;
    std::int64_t start;  // hundredths of a second
  };

  void emit_front(std::int64_t delay) {
    Slot slot = std::move(slots_.front());
    slots_.pop_front();
    while (delay > kMaxDelay) {
      // A picture on screen for more than 655 s: the same picture again, as often as needed.
      Picture copy = slot.picture;
      const std::int64_t part = delay - kMaxDelay >= kMinDelay ? kMaxDelay : kMaxDelay - kMinDelay;
      emit_(std::move(copy), static_cast<int>(part));
      delay -= part;
    }
    emit_(std::move(slot.picture), static_cast<int>(delay));
  }

  Emit emit_;
  std::deque<Slot> slots_;
};

// Frame k of a video at `fps` frames a second shows what the screen shows at display time k / fps.
constexpr Ticks video_frame_time(std::int64_t k, int fps) {
  return k * platform::kDotClockHz / fps;
}
// The number of frames that make a video of the given display time: the nearest whole number.
constexpr std::int64_t video_frame_count(Ticks duration, int fps) {
  return (duration * fps + platform::kDotClockHz / 2) / platform::kDotClockHz;
}

// Resamples the screen's pictures to a constant frame rate.
template <typename Picture>
class VideoTimeline {
 public:
  // `emit(picture, repeat)`: the next frame shows `picture`; `repeat` is true when it is the picture
  // of the frame before.
  using Emit = std::function<void(const Picture& picture, bool repeat)>;

  VideoTimeline(int fps, Emit emit) : fps_(fps), emit_(std::move(emit)) {}

  void change(Ticks start, Picture picture) {
    if (current_) emit_until([&](std::int64_t k) { return video_frame_time(k, fps_) < start; });
    current_ = std::move(picture);
    repeat_ = false;
  }

  void finish(Ticks end) {
    const std::int64_t count = video_frame_count(end, fps_);
    if (current_) emit_until([&](std::int64_t k) { return k < count; });
  }

  std::int64_t frames() const { return next_; }

 private:
  template <typename Before>
  void emit_until(Before before) {
    for (; before(next_); ++next_) {
      emit_(*current_, repeat_);
      repeat_ = true;
    }
  }

  int fps_;
  Emit emit_;
  std::optional<Picture> current_;
  bool repeat_ = false;
  std::int64_t next_ = 0;
};

}  // namespace glimmora::hosts::recorder
