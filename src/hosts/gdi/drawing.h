// Drawing the program's picture into a window with GDI, for any window: the host's own windows, a
// window over every monitor at once, a child of another program's window. The owner of the window
// says where the picture goes (one area per monitor the window covers) and hands over each new
// picture; draw() puts it on the window, fitted 4:3 and centred in each area, black around it.
//
// The picture is kept as an 8-bit DIB section of 320x200 whose colour table is the frame's palette.
// Nearest-neighbour scaling stretches it straight onto the window (StretchBlt, COLORONCOLOR). Sharp
// and smooth scaling go through the program's own scaler into a 32-bit DIB section of the area's
// picture size, so that they show exactly the pixels they show on any other system.
//
// Not thread-safe: one thread (the window's) makes all the calls.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/layout.h"
#include "picture/scaler.h"
#include "platform/frame.h"

namespace glimmora::hosts::gdi {

class Drawing {
 public:
  explicit Drawing(picture::ScaleMode mode);
  ~Drawing();
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  // Where the picture goes, in the window's client coordinates: one area for each monitor the window
  // covers, the picture fitted 4:3 and centred in each. None (the default): the whole client area.
  void set_areas(std::vector<RECT> areas);
  // The 320x200 palette indexes and the 256 colours to show. `pixels_changed`: the indexes differ
  // from those of the previous call (the first call always takes them).
  void set_picture(const std::uint8_t* pixels, bool pixels_changed,
                   const std::array<platform::Rgb6, 256>& dac);
  bool has_picture() const { return have_picture_; }

  // Draws into `dc`, the device context of a window whose client area is `width` x `height`. With
  // `whole`, the black around the pictures too (after WM_PAINT or a change of size); else only the
  // pictures. Before the first picture, everything is black. False when GDI failed (the next call
  // starts afresh).
  bool draw(HDC dc, int width, int height, bool whole);

  // Where the picture lies in area `index` for a client area of `width` x `height` (client coordinates).
  picture::Rect picture(std::size_t index, int width, int height) const;
  std::size_t areas(int width, int height) const;

 private:
  // A picture scaled by our own scaler, for one size.
  struct Scaled {
    int width = 0;
    int height = 0;
    picture::Scaler scaler;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    HDC dc = nullptr;
    std::uint32_t* bits = nullptr;
    bool fresh = false;  // rendered from the current picture
    ~Scaled();
  };

  std::vector<picture::Rect> layout(int width, int height) const;
  bool make_indexed();
  Scaled* scaled_for(int width, int height);
  void fill_black(HDC dc, int width, int height, const std::vector<picture::Rect>& pictures);

  picture::ScaleMode mode_;
  std::vector<RECT> areas_;
  bool have_picture_ = false;
  std::array<std::uint8_t, platform::kScreenWidth * platform::kScreenHeight> pixels_{};
  picture::Lut lut_{};
  // The 8-bit DIB section and the memory device context it is selected into.
  HDC indexed_dc_ = nullptr;
  HBITMAP indexed_ = nullptr;
  HGDIOBJ indexed_old_ = nullptr;
  std::uint8_t* indexed_bits_ = nullptr;
  bool indexed_pixels_stale_ = true;
  bool indexed_colours_stale_ = true;
  std::vector<std::unique_ptr<Scaled>> scaled_;
};

}  // namespace glimmora::hosts::gdi
