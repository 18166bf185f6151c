#include "hosts/guest/drawing.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#include "screen/x11/failures.h"

namespace glimmora::hosts::guest {
namespace {

// A connection that broke, and what was made on it: kept to the end of the process.
std::atomic<::Display*> g_abandoned{nullptr};
std::atomic<GC> g_abandoned_gc{nullptr};

}  // namespace

XDrawing::~XDrawing() {
  if (!display) return;
  free_image();
  // After a broken connection Xlib keeps the display locked for the thread that met the break (it
  // expected the process to end there): no other thread may call it, and nothing needs giving back.
  // It is kept (not lost) until the process ends.
  if (screen::x11::connection_lost()) {
    g_abandoned = display;
    g_abandoned_gc = gc;
    return;
  }
  if (gc) XFreeGC(display, gc);
  XCloseDisplay(display);
}

void XDrawing::free_image() {
  if (!image) return;
  if (image_shm) {
    if (!screen::x11::connection_lost()) XShmDetach(display, &shm);
    shmdt(shm.shmaddr);
    image->data = nullptr;
  }
  XDestroyImage(image);  // frees a plain image's pixels
  image = nullptr;
  image_shm = false;
}

bool XDrawing::make_image() {
  free_image();
  rect = picture::fit_4_3(width, height);
  if (rect.width <= 0 || rect.height <= 0) return false;
  // The picture is drawn in bands of rows, each put on the window before the next is drawn: the
  // image holds one band (all of an ordinary window's picture), and a very large window costs no
  // more memory than that and can be left between two bands.
  band_rows =
      std::clamp(static_cast<int>(kBandBytes / (static_cast<std::size_t>(rect.width) * 4)), 1, rect.height);
  const auto w = static_cast<unsigned>(rect.width);
  const auto h = static_cast<unsigned>(band_rows);
  scaler.set_geometry(rect.width, rect.height, mode);
  if (shm_possible) {
    image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm, w, h);
    if (image) {
      const auto bytes = static_cast<std::size_t>(image->bytes_per_line) * h;
      shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      void* at = shm.shmid >= 0 ? shmat(shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      bool attached = false;
      if (at != reinterpret_cast<void*>(-1)) {
        shm.shmaddr = image->data = static_cast<char*>(at);
        shm.readOnly = False;
        screen::x11::Trap trap(display);
        XShmAttach(display, &shm);
        attached = trap.error() == 0;
      }
      if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, nullptr);  // goes once both sides let go
      if (attached) {
        image_shm = true;
        return true;
      }
      if (at != reinterpret_cast<void*>(-1)) shmdt(at);
      image->data = nullptr;
      XDestroyImage(image);
      image = nullptr;
    }
    shm_possible = false;  // plain images from now on
  }
  image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h, 32, 0);
  if (!image) return false;
  image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * h));
  if (!image->data) {
    XDestroyImage(image);
    image = nullptr;
    return false;
  }
  return true;
}

void XDrawing::paint_black(bool everywhere) {
  XSetForeground(display, gc, layout.opaque);
  if (everywhere || !image) {
    XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return;
  }
  const picture::Rect r = rect;
  const picture::Rect bars[4] = {{0, 0, width, r.y},
                                 {0, r.y + r.height, width, height - r.y - r.height},
                                 {0, r.y, r.x, r.height},
                                 {r.x + r.width, r.y, width - r.x - r.width, r.height}};
  XRectangle rects[4];
  int n = 0;
  for (const picture::Rect& b : bars) {
    if (b.width <= 0 || b.height <= 0) continue;
    rects[n++] = XRectangle{static_cast<short>(b.x), static_cast<short>(b.y),
                            static_cast<unsigned short>(b.width), static_cast<unsigned short>(b.height)};
  }
  if (n > 0) XFillRectangles(display, window, gc, rects, n);
}

void XDrawing::put_picture(const std::uint8_t* pixels, bool pixels_changed,
                           const std::array<platform::Rgb6, 256>& dac, const std::atomic<bool>& stopping) {
  if (pixels_changed) scaler.set_pixels(pixels);
  picture::build_lut(dac, layout, lut);
  const auto w = static_cast<unsigned>(rect.width);
  for (int y = 0; y < rect.height && !stopping.load(); y += band_rows) {
    const int end = std::min(y + band_rows, rect.height);
    // The server is done with the band before (shared memory) before the image is written again.
    if (y > 0 && image_shm) XSync(display, False);
    scaler.render_rows(lut, reinterpret_cast<std::uint32_t*>(image->data),
                       static_cast<std::size_t>(image->bytes_per_line) / 4, y, end);
    const auto h = static_cast<unsigned>(end - y);
    if (image_shm) {
      XShmPutImage(display, window, gc, image, 0, 0, rect.x, rect.y + y, w, h, False);
    } else {
      XPutImage(display, window, gc, image, 0, 0, rect.x, rect.y + y, w, h);
    }
  }
}

void XDrawing::finish() {
  if (image_shm) {
    XSync(display, False);
  } else {
    XFlush(display);
  }
}

void XDrawing::handle(const XEvent& e) {
  switch (e.type) {
    case ConfigureNotify:
      if (e.xconfigure.window == window && (e.xconfigure.width != width || e.xconfigure.height != height)) {
        width = e.xconfigure.width;
        height = e.xconfigure.height;
        size_changed = true;
        redraw = true;
      }
      break;
    case Expose:
      if (e.xexpose.window == window && e.xexpose.count == 0) {
        whole = true;
        redraw = true;
      }
      break;
    case DestroyNotify:
      if (e.xdestroywindow.window == window) screen::x11::note_destroyed(window);
      break;
    case MapNotify:
      if (e.xmap.window == window) {
        mapped = true;
        whole = true;
        redraw = true;
      }
      break;
    case UnmapNotify:
      if (e.xunmap.window == window) mapped = false;
      break;
    default:
      break;
  }
}

}  // namespace glimmora::hosts::guest
