/*
 * Takes in a picture and its colours, keeps copies, and puts them on a window's device context
 * when asked. Taking in a picture only marks the cached bitmaps as out of date; drawing refreshes
 * the ones it needs, so repainting an unchanged picture costs just the copy to the window. One
 * mode uses a single 8-bit section, the others a 32-bit bitmap for each picture size, created on
 * first use. Positions are worked out again at every call, so a new window size needs no notice
 * beforehand.
 */
#include "hosts/gdi/drawing.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace glimmora::hosts::gdi {
namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

// The 32-bit DIB's byte order (blue, green, red, unused): 0x00RRGGBB in a little-endian word.
constexpr picture::PixelLayout kDibLayout{.red_shift = 16, .green_shift = 8, .blue_shift = 0, .opaque = 0};

}  // namespace

Drawing::Scaled::~Scaled() {
  if (dc) {
    // GDI does not delete a bitmap that is still selected, so the old one goes back in before the
    // bitmap is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  if (bitmap) DeleteObject(bitmap);
}

Drawing::Drawing(picture::ScaleMode mode) : mode_(mode) {}

Drawing::~Drawing() {
  scaled_.clear();
  if (indexed_dc_) {
    SelectObject(indexed_dc_, indexed_old_);
    DeleteDC(indexed_dc_);
  }
  if (indexed_) DeleteObject(indexed_);
}

void Drawing::set_areas(std::vector<RECT> areas) {
  areas_ = std::move(areas);
}

void Drawing::set_picture(const std::uint8_t* pixels, bool pixels_changed,
                          const std::array<platform::Rgb6, 256>& dac) {
  // A change of palette alone skips the copy of 64,000 bytes, but the first call copies whatever
  // the flag says, as pixels_ holds only zeros until then.
  if (pixels_changed || !have_picture_) {
    std::memcpy(pixels_.data(), pixels, pixels_.size());
    indexed_pixels_stale_ = true;
    // The scalers keep a pointer to pixels_, which stays where it is; what they worked out depends
    // on the size alone.
  }
  picture::build_lut(dac, kDibLayout, lut_);
  indexed_colours_stale_ = true;
  // The 32-bit bitmaps have the colours rendered into them, so even a palette change makes each
  // one stale; the 8-bit section needs only a new colour table.
  for (auto& s : scaled_) s->fresh = false;
  have_picture_ = true;
}

std::vector<picture::Rect> Drawing::layout(int width, int height) const {
  std::vector<picture::Rect> out;
  if (areas_.empty()) {
    out.push_back(picture::fit_4_3(width, height));
    return out;
  }
  for (const RECT& a : areas_) {
    picture::Rect r =
        picture::fit_4_3(static_cast<int>(a.right - a.left), static_cast<int>(a.bottom - a.top));
    // The fit is made as if the area began at 0,0, then moved: a picture at x = 240 within an area
    // whose left edge is 1920 ends up at 2160.
    r.x += static_cast<int>(a.left);
    r.y += static_cast<int>(a.top);
    out.push_back(r);
  }
  return out;
}

std::size_t Drawing::areas(int width, int height) const {
  return layout(width, height).size();
}

picture::Rect Drawing::picture(std::size_t index, int width, int height) const {
  const std::vector<picture::Rect> all = layout(width, height);
  return index < all.size() ? all[index] : picture::Rect{};
}

bool Drawing::make_indexed() {
  // The device context is made last and a failure leaves both handles null, so it alone tells that
  // the section is complete, and a later draw can try again.
  if (indexed_dc_) return true;
  // BITMAPINFO has room for one colour only; an 8-bit section reads 256 after the header.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = kWidth;
  info.header.biHeight = -kHeight;  // top-down: row 0 first, as the picture is kept
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  void* bits = nullptr;
  indexed_ =
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!indexed_) return false;
  indexed_dc_ = CreateCompatibleDC(nullptr);
  if (!indexed_dc_) {
    DeleteObject(indexed_);
    indexed_ = nullptr;
    return false;
  }
  indexed_old_ = SelectObject(indexed_dc_, indexed_);
  indexed_bits_ = static_cast<std::uint8_t*>(bits);
  indexed_pixels_stale_ = indexed_colours_stale_ = true;
  return true;
}

Drawing::Scaled* Drawing::scaled_for(int width, int height) {
  for (auto& s : scaled_) {
    if (s->width == width && s->height == height) return s.get();
  }
  auto s = std::make_unique<Scaled>();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  s->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!s->bitmap) return nullptr;
  s->dc = CreateCompatibleDC(nullptr);
  if (!s->dc) return nullptr;
  s->old = SelectObject(s->dc, s->bitmap);
  s->bits = static_cast<std::uint32_t*>(bits);
  s->width = width;
  s->height = height;
  s->scaler.set_geometry(width, height, mode_);
  s->scaler.set_pixels(pixels_.data());
  scaled_.push_back(std::move(s));
  // The pointer survives growth of the vector, which moves only the owning pointers, but not the
  // removal of unused sizes in draw.
  return scaled_.back().get();
}

void Drawing::fill_black(HDC dc, int width, int height, const std::vector<picture::Rect>& pictures) {
  const int saved = SaveDC(dc);
  // Leaving the pictures out of the clip keeps them from flashing black before they are redrawn.
  // RestoreDC then brings back the caller's clip.
  for (const picture::Rect& r : pictures) ExcludeClipRect(dc, r.x, r.y, r.x + r.width, r.y + r.height);
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RestoreDC(dc, saved);
}

bool Drawing::draw(HDC dc, int width, int height, bool whole) {
  if (width <= 0 || height <= 0) return true;
  const std::vector<picture::Rect> pictures = layout(width, height);
  if (!have_picture_) {
    fill_black(dc, width, height, {});
    return true;
  }
  if (whole) fill_black(dc, width, height, pictures);

  bool ok = true;
  if (mode_ == picture::ScaleMode::Nearest) {
    if (!make_indexed()) return false;
    GdiFlush();  // GDI is done with the section before its memory is written
    if (indexed_pixels_stale_) {
      // One copy is enough because rows of 320 bytes are a multiple of four and so have no
      // padding.
      std::memcpy(indexed_bits_, pixels_.data(), pixels_.size());
      indexed_pixels_stale_ = false;
    }
    if (indexed_colours_stale_) {
      RGBQUAD table[256];
      for (std::size_t i = 0; i < 256; ++i) {
        // The casts keep the low byte: 0x00FF8000 gives blue 0x00, green 0x80 and red 0xFF.
        table[i] = RGBQUAD{.rgbBlue = static_cast<BYTE>(lut_[i]),
                           .rgbGreen = static_cast<BYTE>(lut_[i] >> 8),
                           .rgbRed = static_cast<BYTE>(lut_[i] >> 16),
                           .rgbReserved = 0};
      }
      if (SetDIBColorTable(indexed_dc_, 0, 256, table) != 256) return false;
      indexed_colours_stale_ = false;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    for (const picture::Rect& r : pictures) {
      // The call stands before "&& ok", so one failure does not keep the remaining pictures from
      // being drawn.
      ok = StretchBlt(dc, r.x, r.y, r.width, r.height, indexed_dc_, 0, 0, kWidth, kHeight, SRCCOPY) && ok;
    }
  } else {
    // Sizes no area has any more are given back (a window that was resized).
    std::erase_if(scaled_, [&](const std::unique_ptr<Scaled>& s) {
      return std::none_of(pictures.begin(), pictures.end(), [&](const picture::Rect& r) {
        return r.width == s->width && r.height == s->height;
      });
    });
    for (const picture::Rect& r : pictures) {
      // Areas with equal picture sizes share a bitmap: the first renders it, the next finds it
      // fresh and only copies.
      Scaled* s = scaled_for(r.width, r.height);
      if (!s) return false;
      if (!s->fresh) {
        GdiFlush();
        s->scaler.render(lut_, s->bits, static_cast<std::size_t>(r.width));
        s->fresh = true;
      }
      ok = BitBlt(dc, r.x, r.y, r.width, r.height, s->dc, 0, 0, SRCCOPY) && ok;
    }
  }
  if (!ok) indexed_pixels_stale_ = indexed_colours_stale_ = true;
  return ok;
}

}  // namespace glimmora::hosts::gdi
