/*
 * Draws the 320x200 indexed picture into a window, either with our own scaler or with SDL's
 * renderer. In both classes render() composes the picture and the hints without showing them;
 * draw() then presents the result, while read_back() copies it out instead. Each render() turns
 * the palette into a table of ready pixel values, so a palette change needs no new indexes. The
 * rectangle fitted to the window is kept in rect_, which places the picture and the hints. When
 * draw() fails it gives up its surface or textures, and the next call makes them again.
 */
#include "hosts/window/presenter.h"

#include <algorithm>
#include <cstring>

namespace glimmora::hosts::window {

using platform::kScreenHeight;
using platform::kScreenWidth;

namespace {

// The layout of a 32-bit format whose channels are whole bytes; false for any other format.
bool byte_layout(const SDL_PixelFormat& f, picture::PixelLayout& layout) {
  // A loss of 0 means the channel keeps all 8 bits; the shifts must then be multiples of 8. A
  // 16-bit 565 format fails on its size, and a 10-bit-per-channel one on its shifts or losses.
  if (f.BytesPerPixel != 4 || f.Rloss != 0 || f.Gloss != 0 || f.Bloss != 0) return false;
  if (f.Rshift % 8 != 0 || f.Gshift % 8 != 0 || f.Bshift % 8 != 0) return false;
  if (f.Amask != 0 && (f.Aloss != 0 || f.Ashift % 8 != 0)) return false;
  layout.red_shift = f.Rshift;
  layout.green_shift = f.Gshift;
  layout.blue_shift = f.Bshift;
  // The bits that make a pixel opaque, or 0 where the format has no alpha channel.
  layout.opaque = f.Amask;
  return true;
}

// Goes through SDL_GetRGB pixel by pixel, so it also serves surfaces that byte_layout() turns
// down. Rows are stepped by pitch, as they may be padded.
void copy_out(const SDL_Surface* surface, Snapshot& out) {
  out.width = surface->w;
  out.height = surface->h;
  out.pixels.assign(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h), 0);
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      const auto* p = static_cast<const std::uint8_t*>(surface->pixels) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch) +
                      static_cast<std::size_t>(x) * surface->format->BytesPerPixel;
      std::uint32_t v = 0;
      // Copies no more than the pixel's own bytes, so the last pixel isn't read past its end; the
      // rest of v stays 0.
      std::memcpy(&v, p, std::min<std::size_t>(sizeof v, surface->format->BytesPerPixel));
      std::uint8_t r = 0, g = 0, b = 0;
      SDL_GetRGB(v, surface->format, &r, &g, &b);
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->w) +
                 static_cast<std::size_t>(x)] =
          static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
    }
  }
}

constexpr picture::PixelLayout kArgb8888{16, 8, 0, 0xFF000000u};

}  // namespace

const HintImage& Presenter::hint_image(int picture_width) {
  // Both remembered values start at -1, so the first call makes the image. After that it is made
  // again only when the width or strength differs, and the returned reference shows the new
  // contents.
  if (picture_width != hint_width_ || hint_strength_ != hint_made_strength_) {
    hint_image_ = render_hints(picture_width, hint_strength_);
    hint_width_ = picture_width;
    hint_made_strength_ = hint_strength_;
  }
  return hint_image_;
}

// --- Our own scaling into the window's surface ----------------------------------------------------------
SurfacePresenter::SurfacePresenter(SDL_Window* window, picture::ScaleMode mode)
    : window_(window), mode_(mode) {}

SurfacePresenter::~SurfacePresenter() {
  if (staging_) SDL_FreeSurface(staging_);
}

// Fetches the window's surface and sets up all that depends on its size and format. Runs whenever
// surface_ is null: at the first render, after resized(), and after a failed draw().
bool SurfacePresenter::acquire() {
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return false;
  // The old staging surface had the old picture size, and the new window surface may not need one.
  if (staging_) {
    SDL_FreeSurface(staging_);
    staging_ = nullptr;
  }
  // render() writes inside rect_ only, so the bars get their black here and keep it.
  SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
  rect_ = picture::fit_4_3(surface_->w, surface_->h);
  scaler_.set_geometry(rect_.width, rect_.height, mode_);
  if (!byte_layout(*surface_->format, layout_)) {
    // The fitted rectangle can come out empty in a tiny window, hence at least one pixel each way.
    staging_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(rect_.width, 1), std::max(rect_.height, 1), 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    if (!staging_) {
      // Leaves surface_ null so that the next render() tries to acquire again rather than draw
      // without the staging it needs.
      surface_ = nullptr;
      return false;
    }
    layout_ = kArgb8888;
  }
  whole_ = true;
  return true;
}

bool SurfacePresenter::render(const std::uint8_t* pixels, bool pixels_changed,
                              const std::array<platform::Rgb6, 256>& dac) {
  if (!surface_) {
    if (!acquire()) return false;
    // The scaler has just been given a new geometry, so it is fed the indexes again even if they
    // are the same as before.
    pixels_changed = true;
  }
  if (pixels_changed) scaler_.set_pixels(pixels);
  picture::build_lut(dac, layout_, lut_);
  // An empty picture counts as drawn; returning false would make draw() acquire the surface again
  // every frame.
  if (rect_.width <= 0 || rect_.height <= 0) return true;
  SDL_Surface* target = staging_ ? staging_ : surface_;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  auto* base = static_cast<std::uint8_t*>(target->pixels);
  // The staging surface holds the picture alone, from its corner. In the window's surface the
  // picture starts at rect_: with x = 160 and y = 0, base moves on by 640 bytes.
  if (!staging_) {
    base += static_cast<std::size_t>(rect_.y) * static_cast<std::size_t>(target->pitch) +
            static_cast<std::size_t>(rect_.x) * 4;
  }
  // The scaler counts its row step in pixels, not bytes: a pitch of 5120 becomes 1280.
  scaler_.render(lut_, reinterpret_cast<std::uint32_t*>(base), static_cast<std::size_t>(target->pitch) / 4);
  if (const HintImage& hints = hint_image(rect_.width); !hints.empty()) {
    // Over the scaled picture only: `base` is the picture's top-left corner.
    const picture::Rect at = hint_place(picture::Rect{0, 0, rect_.width, rect_.height}, hints);
    if (at.width > 0) {
      blend_hints(hints, reinterpret_cast<std::uint32_t*>(base), static_cast<std::size_t>(target->pitch) / 4,
                  at.x, at.y, layout_);
    }
  }
  // SDL does not blit from a locked surface, so this must come before the copy out of staging.
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (staging_) {
    // The blit converts to the window's format. SDL may write the clipped rectangle back into
    // `to`, so rect_ itself is not passed.
    SDL_Rect to{rect_.x, rect_.y, rect_.width, rect_.height};
    if (SDL_BlitSurface(staging_, nullptr, surface_, &to) != 0) return false;
  }
  return true;
}

bool SurfacePresenter::draw(const std::uint8_t* pixels, bool pixels_changed,
                            const std::array<platform::Rgb6, 256>& dac) {
  if (!render(pixels, pixels_changed, dac)) {
    surface_ = nullptr;
    return false;
  }
  // Only the picture changes from frame to frame; the bars around it need showing once.
  const SDL_Rect r{rect_.x, rect_.y, rect_.width, rect_.height};
  // whole_ is cleared only after a successful update, so bars that failed to show are sent again.
  const int status = whole_ ? SDL_UpdateWindowSurface(window_) : SDL_UpdateWindowSurfaceRects(window_, &r, 1);
  if (status != 0) {
    surface_ = nullptr;  // the window changed under us: start afresh next time
    return false;
  }
  whole_ = false;
  return true;
}

// Passes false for changed pixels: the scaler's present indexes are drawn, and `pixels` is used
// only if the surface has to be acquired first. Nothing is shown and whole_ isn't cleared, so a
// later draw() still sends the bars if they are due.
bool SurfacePresenter::read_back(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>& dac,
                                 Snapshot& out) {
  if (!render(pixels, false, dac)) return false;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  copy_out(surface_, out);
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  return true;
}

// --- The GPU renderer -------------------------------------------------------------------------------------
std::unique_ptr<RendererPresenter> RendererPresenter::create(SDL_Window* window, picture::ScaleMode mode,
                                                             bool vsync) {
  // Target textures are asked for because sharp scaling draws into one. With no renderer that
  // meets the flags the result is null, and the caller has to handle that.
  Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
  if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (!renderer) return nullptr;
  return std::make_unique<RendererPresenter>(window, renderer, mode);
}

RendererPresenter::RendererPresenter(SDL_Window* window, SDL_Renderer* renderer, picture::ScaleMode mode)
    : window_(window), renderer_(renderer), mode_(mode) {}

RendererPresenter::~RendererPresenter() {
  // Textures go first: destroying the renderer frees those it still has, and the pointers here
  // would then dangle.
  drop_textures();
  SDL_DestroyRenderer(renderer_);
}

// Leaves null pointers and zero sizes, which render() and render_hints() take as the sign to
// create the textures again. Calling it twice does no harm.
void RendererPresenter::drop_textures() {
  if (hints_) SDL_DestroyTexture(hints_);
  hints_ = nullptr;
  hints_w_ = hints_h_ = 0;
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (picture_) SDL_DestroyTexture(picture_);
  enlarged_ = picture_ = nullptr;
  enlarged_w_ = enlarged_h_ = 0;
}

// Uploads the whole picture on each call, so it needs no flag for changed pixels.
bool RendererPresenter::render(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>& dac) {
  if (!picture_) {
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidth, kScreenHeight);
    if (!picture_) return false;
  }
  // The palette lookup is done here for the 64000 source pixels; scaling is the GPU's.
  picture::build_lut(dac, kArgb8888, lut_);
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, nullptr, &locked, &pitch) != 0) return false;
  // A locked streaming texture need not hold its earlier contents, so every row is written. The
  // driver chooses the pitch, which may exceed 320 * 4 = 1280 bytes.
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(
        static_cast<std::uint8_t*>(locked) + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch));
    const std::uint8_t* in = pixels + static_cast<std::size_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) out[x] = lut_[in[x]];
  }
  SDL_UnlockTexture(picture_);

  int w = 0, h = 0;
  // Asked anew for each frame, which is why resized() has nothing to do here.
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
  rect_ = picture::fit_4_3(w, h);
  const SDL_Rect to{rect_.x, rect_.y, rect_.width, rect_.height};
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // What the back buffer holds after a present is undefined, so the bars are blackened every
  // frame.
  SDL_RenderClear(renderer_);

  if (mode_ != picture::ScaleMode::Sharp) {
    SDL_SetTextureScaleMode(
        picture_, mode_ == picture::ScaleMode::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return SDL_RenderCopy(renderer_, picture_, nullptr, &to) == 0 && render_hints();
  }
  // Sharp: enlarge by whole multiples without filtering, then filter to the exact size.
  const int kx = std::max(1, rect_.width / kScreenWidth);
  const int ky = std::max(1, rect_.height / kScreenHeight);
  // Made again only when a whole factor changes, so small changes of window size mostly keep the
  // texture.
  if (!enlarged_ || enlarged_w_ != kx * kScreenWidth || enlarged_h_ != ky * kScreenHeight) {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_w_ = kx * kScreenWidth;
    enlarged_h_ = ky * kScreenHeight;
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, enlarged_w_,
                                  enlarged_h_);
    if (!enlarged_) return false;
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  if (SDL_SetRenderTarget(renderer_, enlarged_) != 0) return false;
  SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
  // The window must be the target again before the final copy, as the hints and the read-back work
  // on it too.
  SDL_SetRenderTarget(renderer_, nullptr);
  return SDL_RenderCopy(renderer_, enlarged_, nullptr, &to) == 0 && render_hints();
}

// Returns true even when the hints can't be drawn: they are an extra, and a false here would make
// draw() drop the textures and show nothing.
bool RendererPresenter::render_hints() {
  const HintImage& hints = hint_image(rect_.width);
  if (hints.empty()) return true;
  const picture::Rect at = hint_place(rect_, hints);
  if (at.width <= 0) return true;
  if (!hints_ || hints_w_ != hints.width || hints_h_ != hints.height) {
    if (hints_) SDL_DestroyTexture(hints_);
    hints_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, hints.width,
                               hints.height);
    if (!hints_) return true;  // the picture is shown without them
    hints_w_ = hints.width;
    hints_h_ = hints.height;
    SDL_SetTextureBlendMode(hints_, SDL_BLENDMODE_BLEND);
  }
  // Sent on every frame, so hints remade at the same size with another strength need no tracking.
  if (SDL_UpdateTexture(hints_, nullptr, hints.pixels.data(), hints.width * 4) != 0) return true;
  const SDL_Rect to{at.x, at.y, at.width, at.height};
  SDL_RenderCopy(renderer_, hints_, nullptr, &to);
  return true;
}

bool RendererPresenter::draw(const std::uint8_t* pixels, bool /*pixels_changed*/,
                             const std::array<platform::Rgb6, 256>& dac) {
  if (!render(pixels, dac)) {
    drop_textures();
    return false;
  }
  SDL_RenderPresent(renderer_);  // waits for vertical sync, on this thread only
  return true;
}

// Reads between drawing and presenting, while the back buffer still holds the frame just drawn.
bool RendererPresenter::read_back(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>& dac,
                                  Snapshot& out) {
  if (!render(pixels, dac)) return false;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(), w * 4) != 0)
    return false;
  // Snapshot keeps plain 0xRRGGBB, so the alpha byte is dropped: 0xFF102030 becomes 0x00102030.
  for (auto& p : out.pixels) p &= 0x00FFFFFFu;
  return true;
}

}  // namespace glimmora::hosts::window
