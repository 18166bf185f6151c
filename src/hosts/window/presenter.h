// Putting the picture into the window. Both ways run on the display thread only.
//
//   SurfacePresenter  scales with our own code into the window's own surface and shows it (on X11
//                     the surface is shared memory with the X server). Cheapest where there is no
//                     GPU; the default.
//   RendererPresenter a GPU renderer: the 320x200 picture goes up as a texture, the GPU scales it,
//                     presentation waits for vertical sync. Only worth it with hardware acceleration.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/window/hints.h"
#include "picture/layout.h"
#include "picture/scaler.h"
#include "platform/frame.h"

namespace glimmora::hosts::window {

enum class PresentPath { Surface, Renderer };

// A copy of what the window shows, as 0xRRGGBB values.
struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Draws the picture and shows it. `pixels_changed`: the indexes differ from the previous call.
  // Returns false when nothing could be shown (the next call starts afresh).
  virtual bool draw(const std::uint8_t* pixels, bool pixels_changed,
                    const std::array<platform::Rgb6, 256>& dac) = 0;
  // The window's size has changed.
  virtual void resized() = 0;
  // The window's contents were lost: the next draw shows all of it again.
  virtual void exposed() = 0;
  // The GPU lost what it held (textures): make it anew at the next draw.
  virtual void device_reset() {}
  // Draws the picture again and copies the result (for tests and tools).
  virtual bool read_back(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>& dac,
                         Snapshot& out) = 0;
  // Where the picture lies in the window after the last draw.
  virtual picture::Rect picture() const = 0;
  // The strength (0..256) of the key hints drawn over the picture from the next draw on.
  void set_hints(int strength) { hint_strength_ = strength; }

 protected:
  // The hints for a picture `picture_width` wide at the strength set (empty for none).
  const HintImage& hint_image(int picture_width);

 private:
  int hint_strength_ = 0;
  HintImage hint_image_;
  int hint_width_ = -1;
  int hint_made_strength_ = -1;
};

class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, picture::ScaleMode mode);
  ~SurfacePresenter() override;
  bool draw(const std::uint8_t* pixels, bool pixels_changed,
            const std::array<platform::Rgb6, 256>& dac) override;
  void resized() override { surface_ = nullptr; }
  void exposed() override { whole_ = true; }
  bool read_back(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>& dac,
                 Snapshot& out) override;
  picture::Rect picture() const override { return rect_; }

 private:
  bool acquire();
  bool render(const std::uint8_t* pixels, bool pixels_changed, const std::array<platform::Rgb6, 256>& dac);

  SDL_Window* window_;
  picture::ScaleMode mode_;
  SDL_Surface* surface_ = nullptr;  // owned by the window
  SDL_Surface* staging_ = nullptr;  // ours: for window surfaces that are not 32-bit with 8-bit channels
  picture::Rect rect_;
  picture::Scaler scaler_;
  picture::PixelLayout layout_;
  picture::Lut lut_{};
  bool whole_ = true;  // the next update shows the whole window (its black bars too)
};

class RendererPresenter final : public Presenter {
 public:
  // Takes over `renderer`.
  RendererPresenter(SDL_Window* window, SDL_Renderer* renderer, picture::ScaleMode mode);
  ~RendererPresenter() override;
  bool draw(const std::uint8_t* pixels, bool pixels_changed,
            const std::array<platform::Rgb6, 256>& dac) override;
  void resized() override {}
  void exposed() override {}
  void device_reset() override { drop_textures(); }
  bool read_back(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>& dac,
                 Snapshot& out) override;
  picture::Rect picture() const override { return rect_; }

  // Creates the renderer for `window`: accelerated, synchronised with the vertical retrace when `vsync`.
  static std::unique_ptr<RendererPresenter> create(SDL_Window* window, picture::ScaleMode mode,
                                                   bool vsync = true);

 private:
  bool render(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>& dac);
  bool render_hints();
  void drop_textures();

  [[maybe_unused]] SDL_Window* window_;  // the window the renderer draws into
  SDL_Renderer* renderer_;
  picture::ScaleMode mode_;
  SDL_Texture* picture_ = nullptr;   // 320x200
  SDL_Texture* enlarged_ = nullptr;  // the whole-multiple step of sharp scaling
  SDL_Texture* hints_ = nullptr;     // the key hints, blended over the picture
  int hints_w_ = 0;
  int hints_h_ = 0;
  int enlarged_w_ = 0;
  int enlarged_h_ = 0;
  picture::Rect rect_;
  picture::Lut lut_{};
};

}  // namespace glimmora::hosts::window
