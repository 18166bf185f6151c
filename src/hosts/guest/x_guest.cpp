#include "hosts/guest/x_guest.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/scaler.h"
#include "run/window_id.h"

namespace glimmora::hosts::guest {

namespace {

// What the X server said about our requests, from Xlib's handlers (which are the process's, and may
// run inside any Xlib call of the thread that draws).
std::atomic<unsigned long> g_target{0};  // the window drawn into
std::atomic<bool> g_gone{false};         // it was destroyed
std::atomic<bool> g_lost{false};         // the connection broke
std::atomic<bool> g_trapping{false};     // errors are only noted (see Trap)
std::atomic<int> g_trapped{0};
std::atomic<int> g_failure_code{0};  // the first other error
std::atomic<int> g_failure_request{0};
// A connection that broke, and what was made on it: kept to the end of the process.
std::atomic<::Display*> g_abandoned{nullptr};
std::atomic<GC> g_abandoned_gc{nullptr};

int on_error(::Display* /*display*/, XErrorEvent* e) {
  const unsigned long target = g_target.load();
  if (target != 0 && e->resourceid == target &&
      (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    g_gone = true;
    return 0;
  }
  if (g_trapping.load()) {
    int none = 0;
    g_trapped.compare_exchange_strong(none, e->error_code);
    return 0;
  }
  if (g_gone.load()) return 0;  // what is still on its way about the window fails too
  int none = 0;
  if (g_failure_code.compare_exchange_strong(none, e->error_code)) g_failure_request = e->request_code;
  return 0;
}

// Xlib calls this when the connection breaks, then the exit handler below; the default handlers
// print a line and end the process. Ours note it and return: from then on Xlib does nothing.
int on_io_error(::Display* /*display*/) {
  g_lost = true;
  return 0;
}

void on_io_exit(::Display* /*display*/, void* /*data*/) {
  g_lost = true;
}

// Errors of the requests made while it lives are noted rather than acted upon.
class Trap {
 public:
  explicit Trap(::Display* display) : display_(display) {
    XSync(display_, False);
    g_trapped = 0;
    g_trapping = true;
  }
  ~Trap() {
    XSync(display_, False);
    g_trapping = false;
  }
  Trap(const Trap&) = delete;
  Trap& operator=(const Trap&) = delete;
  // The first error so far (0: none), once the server has answered everything.
  int error() {
    XSync(display_, False);
    return g_trapped.load();
  }

 private:
  ::Display* display_;
};

std::string hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// Where each 8-bit channel of a 32-bit pixel of `visual` lies, as our pixels are written (the
// server's byte order may differ from ours); false for any other kind of pixel.
bool pixel_layout(const Visual& visual, int depth, bool swap_bytes, picture::PixelLayout& out) {
  const unsigned long masks[3] = {visual.red_mask, visual.green_mask, visual.blue_mask};
  int shifts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const unsigned long m = masks[i];
    if (m == 0 || m > 0xFFFFFFFFul) return false;
    const int shift = std::countr_zero(m);
    if (shift % 8 != 0 || m != 0xFFul << shift) return false;
    shifts[i] = swap_bytes ? 24 - shift : shift;
  }
  out.red_shift = shifts[0];
  out.green_shift = shifts[1];
  out.blue_shift = shifts[2];
  // A 32-bit visual has an alpha channel, which must be opaque for a compositor.
  std::uint32_t alpha = 0;
  if (depth == 32) {
    const auto rest = static_cast<std::uint32_t>(~(masks[0] | masks[1] | masks[2]) & 0xFFFFFFFFul);
    alpha = swap_bytes ? (rest >> 24 | (rest >> 8 & 0xFF00u) | (rest << 8 & 0xFF0000u) | rest << 24) : rest;
  }
  out.opaque = alpha;
  return true;
}

int bits_per_pixel(::Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  int bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
  }
  if (formats) XFree(formats);
  return bits;
}

bool host_is_little_endian() {
  return std::endian::native == std::endian::little;
}

}  // namespace

// What keeps the picture out of a window of these attributes ("" for nothing), and its pixel layout.
std::string unusable_visual(::Display* display, const XWindowAttributes& a, bool swap,
                            picture::PixelLayout& layout) {
  static constexpr const char* kClasses[] = {"StaticGray",  "GrayScale", "StaticColor",
                                             "PseudoColor", "TrueColor", "DirectColor"};
  const std::string depth = " (depth " + std::to_string(a.depth) + ")";
  if (!a.visual) return "its visual is unknown" + depth;
  if (a.visual->c_class != TrueColor) {
    const int c = a.visual->c_class;
    const std::string name = c >= 0 && c < 6 ? kClasses[c] : "class " + std::to_string(c);
    return "its visual is " + name + depth + ", whose colours go through a colour map";
  }
  if (a.depth != 24 && a.depth != 32) return "its depth is " + std::to_string(a.depth);
  if (const int bits = bits_per_pixel(display, a.depth); bits != 32) {
    return "its pixels take " + std::to_string(bits) + " bits" + depth;
  }
  if (!pixel_layout(*a.visual, a.depth, swap, layout))
    return "its colour channels are not 8 bits each" + depth;
  return "";
}

// --- The X side: everything here belongs to the drawing thread once it runs ---------------------------
struct XGuest::Impl {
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
  picture::PictureMailbox::Picture current;
  bool have_picture = false;
  bool pixels_changed = false;

  ~Impl() {
    if (!display) return;
    free_image();
    // After a broken connection Xlib keeps the display locked for the thread that met the break (it
    // expected the process to end there): no other thread may call it, and nothing needs giving back.
    // It is kept (not lost) until the process ends.
    if (g_lost.load()) {
      g_abandoned = display;
      g_abandoned_gc = gc;
      return;
    }
    if (gc) XFreeGC(display, gc);
    XCloseDisplay(display);
  }

  void free_image() {
    if (!image) return;
    if (image_shm) {
      if (!g_lost.load()) XShmDetach(display, &shm);
      shmdt(shm.shmaddr);
      image->data = nullptr;
    }
    XDestroyImage(image);  // frees a plain image's pixels
    image = nullptr;
    image_shm = false;
  }

  // An image for the picture at the window's present size: shared memory with the server where it can
  // be had, else a plain one (a display over the network).
  bool make_image() {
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
          Trap trap(display);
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

  // Black around the picture, or everywhere when there is no picture to show.
  void paint_black(bool everywhere) {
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

  void handle(const XEvent& e) {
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
        if (e.xdestroywindow.window == window) g_gone = true;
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
};

XGuest::XGuest(XGuestConfig config) : config_(std::move(config)), impl_(std::make_unique<Impl>()) {
  impl_->mode = config_.scale_mode;
}

XGuest::~XGuest() {
  stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::string XGuest::start() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return "no display: DISPLAY is not set";
  Impl& x = *impl_;
  x.display = XOpenDisplay(nullptr);
  if (!x.display) return std::string("cannot open the display ") + name;
  g_target = 0;
  g_gone = false;
  g_lost = false;
  g_failure_code = 0;
  XSetErrorHandler(on_error);
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(x.display, on_io_exit, nullptr);

  // The window: the one asked for; else the screensaver's; else the virtual root a desktop may put
  // over the root window; else the root window.
  const ::Window root = DefaultRootWindow(x.display);
  ::Window window = root;
  target_name_ = "the root window";
  const char* saver = std::getenv("XSCREENSAVER_WINDOW");
  if (config_.window) {
    window = *config_.window;
    target_name_ = "window " + hex(window);
  } else if (saver && *saver) {
    const std::optional<std::uint32_t> id = run::parse_window_id(saver);
    target_name_ = "the screensaver's window";
    if (!id) return std::string("XSCREENSAVER_WINDOW is '") + saver + "', not a window id";
    window = *id;
    target_name_ += " " + hex(window);
  } else {
    const Atom vroot = XInternAtom(x.display, "__SWM_VROOT", False);
    ::Window parent = 0, unused = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    Trap trap(x.display);  // a child may go while it is looked at
    if (XQueryTree(x.display, root, &unused, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x.display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format, &items,
                               &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && items == 1 && data) {
          window = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
          target_name_ = "the virtual root window " + hex(window);
        }
        if (data) XFree(data);
        if (window != root) break;
      }
    }
    if (children) XFree(children);
  }

  XWindowAttributes a{};
  {
    Trap trap(x.display);
    const Status got = XGetWindowAttributes(x.display, window, &a);
    if (!got || trap.error() != 0) return std::string("there is no such window on the display ") + name;
  }
  const bool swap = (ImageByteOrder(x.display) == LSBFirst) != host_is_little_endian();
  if (const std::string why = unusable_visual(x.display, a, swap, x.layout); !why.empty()) {
    return why + "; only TrueColor windows of depth 24 or 32 with 32-bit pixels can be drawn into";
  }
  x.window = window;
  x.visual = a.visual;
  x.depth = a.depth;
  x.width = a.width;
  x.height = a.height;
  x.mapped = a.map_state != IsUnmapped;
  g_target = window;
  // Its size, mapping, destruction and exposures: nothing else, and never input.
  XSelectInput(x.display, window, StructureNotifyMask | ExposureMask);
  XGCValues values{};
  values.graphics_exposures = False;
  x.gc = XCreateGC(x.display, window, GCGraphicsExposures, &values);
  x.shm_possible = XShmQueryExtension(x.display) == True;
  XSync(x.display, False);
  if (g_gone.load()) return "the window went away at once";

  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return "cannot make an event file";
  std::shared_ptr<XGuest> self = shared_from_this();
  thread_ = std::thread([self] { self->thread_main(); });
  return "";
}

void XGuest::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
  std::future<void> finished = finished_.get_future();
  // A picture for a very large window takes long to draw (a second at 16000x12000); the run does not
  // wait for more than a moment.
  if (finished.wait_for(std::chrono::milliseconds(250)) == std::future_status::ready) {
    thread_.join();
  } else {
    // Still drawing, or stuck in a server that does not answer (stopped, or grabbed by another client): the
    // thread keeps this object and its connection to the end of the process rather than hold up the end.
    thread_.detach();
  }
}

void XGuest::set_showing(bool on) {
  showing_ = on;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
}

void XGuest::publish(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>* dac) {
  // One wake-up until the drawing thread has looked at the mailbox.
  if (mailbox_.put(pixels, dac)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
  }
}

std::string XGuest::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void XGuest::thread_main() {
  // Signals go to the program's thread, where they end the run.
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  Impl& x = *impl_;
  const int connection = ConnectionNumber(x.display);
  bool told = false;
  // The window is gone, the server too, or something failed: the run ends, once.
  auto look_for_the_end = [&] {
    if (told) return;
    const int code = g_failure_code.load();
    if (!g_gone.load() && !g_lost.load() && code == 0) return;
    told = true;
    if (code != 0 && !g_gone.load() && !g_lost.load()) {
      char text[256] = "";
      XGetErrorText(x.display, code, text, sizeof text);
      std::lock_guard lock(mutex_);
      failure_ = std::string("the X server refused to draw (") + text + ", request " +
                 std::to_string(g_failure_request.load()) + ")";
    }
    ended_ = true;
    wants_frames_ = false;
    if (config_.on_end) config_.on_end();
  };

  for (;;) {
    while (!g_lost.load() && XPending(x.display) > 0) {
      XEvent e;
      XNextEvent(x.display, &e);
      x.handle(e);
    }
    look_for_the_end();
    if (stopping_.load()) break;

    if (const picture::PictureMailbox::Taken taken = mailbox_.take(x.current); taken.any) {
      x.pixels_changed = x.pixels_changed || taken.pixels;
      x.have_picture = true;
      x.redraw = true;
    }
    const bool showing = showing_.load();
    const bool wanted = showing && !told && x.mapped;
    if (wanted && !wants_frames_.load()) {
      resend_ = true;
      x.redraw = true;
    }
    wants_frames_ = wanted;

    if (!told && x.mapped) {
      if (x.size_changed) {
        x.make_image();
        x.size_changed = false;
        x.whole = true;
        x.pixels_changed = true;
      }
      const bool picture = showing && x.have_picture && x.redraw && x.image;
      if (x.whole || picture) {
        if (x.whole) x.paint_black(!picture);
        if (picture) {
          if (x.pixels_changed) x.scaler.set_pixels(x.current.pixels.data());
          picture::build_lut(x.current.dac, x.layout, x.lut);
          const auto w = static_cast<unsigned>(x.rect.width);
          for (int y = 0; y < x.rect.height && !stopping_.load(); y += x.band_rows) {
            const int end = std::min(y + x.band_rows, x.rect.height);
            // The server is done with the band before (shared memory) before the image is written again.
            if (y > 0 && x.image_shm) XSync(x.display, False);
            x.scaler.render_rows(x.lut, reinterpret_cast<std::uint32_t*>(x.image->data),
                                 static_cast<std::size_t>(x.image->bytes_per_line) / 4, y, end);
            const auto h = static_cast<unsigned>(end - y);
            if (x.image_shm) {
              XShmPutImage(x.display, x.window, x.gc, x.image, 0, 0, x.rect.x, x.rect.y + y, w, h, False);
            } else {
              XPutImage(x.display, x.window, x.gc, x.image, 0, 0, x.rect.x, x.rect.y + y, w, h);
            }
          }
          presented_.fetch_add(1, std::memory_order_relaxed);
        }
        // The server has the picture before the image is written again.
        if (x.image_shm) {
          XSync(x.display, False);
        } else {
          XFlush(x.display);
        }
        x.whole = false;
        x.redraw = false;
        x.pixels_changed = false;
      }
      look_for_the_end();
    }

    if (!g_lost.load()) {
      XFlush(x.display);
      if (XEventsQueued(x.display, QueuedAlready) > 0) continue;  // read with the last reply
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {g_lost.load() ? -1 : connection, POLLIN, 0}};
    poll(fds, 2, -1);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
  }
  finished_.set_value();
}

}  // namespace glimmora::hosts::guest
