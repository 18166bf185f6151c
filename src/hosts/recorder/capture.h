// What the screen shows over display time, as a stream of pictures.
//
// The program changes the screen at the start of a vertical retrace (palette uploads, page switches)
// and the refresh that follows shows the result, so the picture of refresh n, from n to n + 1 times
// the refresh period, is what the VGA holds when retrace n + 1 begins. Display time starts at the
// first refresh after the program opens its graphics screen and ends when the recording's length is
// reached or the program closes the screen, whichever comes first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "hosts/recorder/png_splice.h"
#include "platform/frame.h"
#include "platform/host.h"

namespace glimmora::hosts::recorder {

using platform::Ticks;

// The pixels of one picture of the screen (320x200 palette indexes), shared by the pictures that show
// them under different palettes. Outputs keep what they derive from the pixels alongside.
struct Pixels {
  std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight> indexes{};
  std::uint64_t serial = 0;                  // different pixels have different serials
  std::vector<std::uint8_t> scaled;          // at the output size, made by the first output needing it
  std::vector<std::uint8_t> gif_image_data;  // compressed, made by the GIF output
  std::optional<PngParts> png;               // compressed, made by the PNG sequence output
};

struct Picture {
  std::shared_ptr<Pixels> pixels;
  std::array<platform::Rgb6, 256> dac{};
};

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // The screen shows `picture` from display time `start` on. The first call has start 0; later ones
  // come only when the picture differs from the one before.
  virtual void change(Ticks start, const Picture& picture) = 0;
};

// The host that watches the screen. With a length, it asks the run to end once the display time
// reaches it (`on_length` is called once then). With `skip`, display time 0 is that long after the
// first refresh of the graphics screen (rounded up to a whole refresh): what comes before is not
// recorded.
class Capture final : public platform::Host {
 public:
  Capture(PictureSink& sink, std::optional<Ticks> length, Ticks skip = 0);

  void mode_set(platform::Screen& screen, platform::DisplayMode mode, Ticks now) override;
  void retrace(platform::Screen& screen, std::uint64_t refresh) override;
  void palette_uploaded(const std::array<platform::Rgb6, 256>& dac) override;

  // Called once when the display time reaches the length.
  std::function<void()> on_length;
  // Called at every refresh recorded, with the display time recorded so far.
  std::function<void(Ticks recorded)> on_refresh;

  bool started() const { return started_; }
  bool ended() const { return end_.has_value(); }
  // The display time recorded: final once ended().
  Ticks recorded() const;
  // The picture on screen at the end (or now).
  const Picture& last() const { return current_; }
  std::uint64_t pictures() const { return pictures_; }

 private:
  bool recording() const { return started_ && !end_; }
  void update(platform::Screen& screen);
  void emit(Ticks start);
  void end_at(Ticks end);

  PictureSink& sink_;
  std::optional<Ticks> length_;
  Ticks skip_ = 0;
  bool started_ = false;
  bool filtered_ = false;  // the screen shows the colours through a filter
  Ticks origin_ = 0;       // machine time of display time 0
  Ticks reached_ = 0;      // display time covered by pictures handed over so far
  std::optional<Ticks> end_;

  Picture current_;  // what the VGA holds, as of the last look at it
  platform::ChangeTracker seen_;
  std::uint64_t next_serial_ = 1;

  std::shared_ptr<Pixels> emitted_pixels_;  // what the sink has last been given
  std::array<platform::Rgb6, 256> emitted_dac_{};
  std::uint64_t pictures_ = 0;
};

}  // namespace glimmora::hosts::recorder
