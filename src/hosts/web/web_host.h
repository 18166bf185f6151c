// The browser page as a host of the virtual PC: keeps the picture of the last vertical retrace for the
// page to paint, brings the page's keys to the keyboard when the program looks for them, and holds
// the clock on the first picture when the page starts paused.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hosts/web/paced_clock.h"
#include "hosts/web/text_screen.h"
#include "platform/host.h"
#include "platform/pc_keyboard.h"

namespace glimmora::hosts::web {

class WebHost final : public platform::Host {
 public:
  WebHost(PacedClock& clock, TextScreen& screen) : clock_(clock), screen_(screen) {}

  // Called at every key test, before the page's keys are taken: where the page may take control for a
  // while when the program has run long without waiting (as it does drawing its first scene).
  using KeyTestHook = void (*)();
  void set_key_test_hook(KeyTestHook hook) { key_test_hook_ = hook; }

  void mode_set(platform::Screen& screen, platform::DisplayMode mode, platform::Ticks now) override;
  void retrace(platform::Screen& screen, std::uint64_t refresh) override;
  void poll_keys(platform::Keyboard& keyboard) override;
  void probe(dos::Probe event, std::int32_t a, std::int32_t b) override;
  // The program's text goes to the page's text screen, in the colour the console gives it.
  void console_text(std::string_view text, int colour) override { screen_.write(text, colour); }

  // A key press from the page, in the order pressed; false when the queue is full (the key is dropped).
  bool queue_key(const platform::KeyCodes& codes);

  // Pauses the clock, but lets the program run freely up to its first picture (the first scene
  // drawn, shown at the retrace of the first frame) and holds it there.
  void hold_at_first_picture();

  bool graphics() const { return graphics_; }
  // The picture as of the last retrace in graphics mode: 320x200 palette indexes, and the 256 DAC
  // colours as 8-bit RGBA.
  const std::uint8_t* pixels() const { return pixels_.data(); }
  const std::uint8_t* palette_rgba() const { return palette_rgba_.data(); }
  // Bumped whenever the picture changes (its pixels or its colours), and when only its pixels do.
  std::uint32_t picture_version() const { return picture_version_; }
  std::uint32_t pixels_version() const { return pixels_version_; }
  // The picture as 8-bit RGBA, 320x200 (worked out when asked).
  const std::uint8_t* picture_rgba();
  // Retraces seen so far, and the frame the program is in (0 during start-up).
  std::uint64_t refreshes() const { return refreshes_; }
  std::int32_t frame() const { return frame_; }

 private:
  static constexpr std::size_t kPixels = platform::kScreenWidth * platform::kScreenHeight;
  static constexpr std::size_t kQueue = 64;

  PacedClock& clock_;
  TextScreen& screen_;
  KeyTestHook key_test_hook_ = nullptr;
  bool graphics_ = false;
  platform::ChangeTracker seen_;  // what the page was last given
  std::array<std::uint8_t, kPixels> pixels_{};
  std::array<std::uint8_t, 256 * 4> palette_rgba_{};
  std::array<std::uint8_t, kPixels * 4> rgba_{};
  std::uint32_t rgba_version_ = 0;
  std::uint32_t picture_version_ = 1;
  std::uint32_t pixels_version_ = 1;
  std::uint64_t refreshes_ = 0;
  std::int32_t frame_ = 0;

  platform::KeyQueue<kQueue> keys_;  // from the page, until the program's next key test

  enum class Hold : std::uint8_t { None, UntilFirstFrame, AtNextRetrace };
  Hold hold_ = Hold::None;
};

}  // namespace glimmora::hosts::web
