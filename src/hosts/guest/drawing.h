// The guest's X side: its connection, the window and what is drawn into it. Everything here belongs
// to the drawing thread once it runs.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "picture/layout.h"
#include "picture/scaler.h"
#include "platform/frame.h"

namespace glimmora::hosts::guest {

struct XDrawing {
  ::Display* display = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  picture::PixelLayout layout;
  picture::ScaleMode mode = picture::ScaleMode::Sharp;
  bool shm_possible = false;
  XShmSegmentInfo shm{};
  XImage* image = nullptr;
  bool image_shm = false;
  int width = 0;  // the window's size
  int height = 0;
  bool mapped = true;  // unmapped, nothing is seen: nothing is drawn
  bool size_changed = true;
  bool whole = true;  // the bars (or all of the window) need painting
  bool redraw = false;
  picture::Rect rect;  // where the picture goes
  int band_rows = 0;   // the rows of the picture the image holds
  static constexpr std::size_t kBandBytes = std::size_t{32} << 20;
  picture::Scaler scaler;
  picture::Lut lut{};

  XDrawing() = default;
  ~XDrawing();
  XDrawing(const XDrawing&) = delete;
  XDrawing& operator=(const XDrawing&) = delete;

  void free_image();
  // An image for the picture at the window's present size: shared memory with the server where it can
  // be had, else a plain one (a display over the network).
  bool make_image();
  // Black around the picture, or everywhere when there is no picture to show.
  void paint_black(bool everywhere);
  // Puts the picture (its indexes `pixels`, new when `pixels_changed`, and the DAC) into the window,
  // band by band, unless `stopping` is set between two bands.
  void put_picture(const std::uint8_t* pixels, bool pixels_changed,
                   const std::array<platform::Rgb6, 256>& dac, const std::atomic<bool>& stopping);
  // Once drawn: the server has it before the image is written again.
  void finish();
  // The window's size, mapping, destruction and exposures.
  void handle(const XEvent& e);
};

}  // namespace glimmora::hosts::guest
