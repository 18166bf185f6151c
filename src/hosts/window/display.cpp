#include "hosts/window/display.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <string_view>

#include "hosts/window/keys.h"
#include "hosts/window/x11.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL talks to D-Bus (screen saver, input methods) and leaves libdbus's global state to the end of
// the process, by design; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace glimmora::hosts::window {
namespace {

// Drivers that put a picture on a screen. Any other (offscreen, dummy ...) is taken only when asked
// for by name.
bool shows_pictures(std::string_view driver) {
  return driver == "x11" || driver == "wayland";
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

void set_hints(std::string_view driver) {
  // Signals are ours: SIGINT and SIGTERM end the run as Escape does, after the frame.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A screen hack keeps the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // Our own pixels go into the window's surface as they are (on X11 through shared memory), with no
  // renderer of SDL's in between.
  if (driver == "x11" || driver == "offscreen") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Opens SDL's video on this thread; "" or why not.
std::string open_video() {
  const std::string requested = env("SDL_VIDEODRIVER");
  const std::string x_display = env("DISPLAY");
  const std::string wayland_display = env("WAYLAND_DISPLAY");
  const std::string drivers = video_drivers();
  if (drivers.empty()) return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  std::string where;
  if (requested.empty()) {
    if (!x_display.empty()) where = "display " + x_display;
    if (!wayland_display.empty()) {
      where += (where.empty() ? "Wayland display " : " or Wayland display ") + wayland_display;
    }
  } else {
    where = "video driver '" + requested + "'";
  }
  // Only the drivers for the servers named in the environment are tried: SDL would otherwise go on
  // to drivers that show nothing.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return "cannot open the " + where + " (" + SDL_GetError() + ")";
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (requested.empty() && !shows_pictures(driver)) {
    SDL_Quit();
    return "cannot open the " + where + " (SDL started its '" + driver + "' driver, which shows nothing)";
  }
  set_hints(driver);
  return "";
}

// The size of the window when not full screen: 4x (1280x960), or the largest 4:3 size that fits.
void windowed_size(int& w, int& h) {
  w = 1280;
  h = 960;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
      (usable.w < w || usable.h < h)) {
    const Rect r = fit_4_3(usable.w, usable.h);
    w = r.width;
    h = r.height;
  }
}

}  // namespace

std::string video_drivers() {
  const std::string requested = env("SDL_VIDEODRIVER");
  if (!requested.empty()) return requested;
  std::string drivers;
  if (!env("DISPLAY").empty()) drivers = "x11";
  if (!env("WAYLAND_DISPLAY").empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

std::string check_display() {
  std::string why = open_video();
  SDL_Quit();
  return why;
}

Display::Display(DisplayConfig config) : config_(std::move(config)), path_(config_.path) {}

Display::~Display() {
  stop();
}

std::string Display::start() {
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  thread_ = std::thread([this, &started] { thread_main(&started); });
  std::string why = result.get();
  if (!why.empty()) {
    thread_.join();
    return why;
  }
  running_ = true;
  return "";
}

void Display::stop() {
  if (!thread_.joinable()) return;
  if (running_) request(Command::Stop);
  thread_.join();
  running_ = false;
  if (wake_fd_ >= 0) ::close(wake_fd_);
  wake_fd_ = -1;
}

// --- The program's side ----------------------------------------------------------------------------------
void Display::wake() {
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
  } else {
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
  }
}

void Display::request(Command command) {
  std::unique_lock lock(mutex_);
  command_ = command;
  const std::uint64_t ticket = ++requested_;
  lock.unlock();
  wake();
  lock.lock();
  woken_ = ticket;  // the wake-up is out of SDL's hands (see thread_main)
  done_.notify_all();
  done_.wait(lock, [&] { return completed_ >= ticket; });
}

void Display::show() {
  request(Command::Show);
}

void Display::hide() {
  request(Command::Hide);
}

void Display::publish(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>* dac) {
  if (!pixels && !dac) return;
  {
    std::lock_guard lock(mutex_);
    if (pixels) {
      std::memcpy(mailbox_.pixels.data(), pixels, mailbox_.pixels.size());
      pixels_new_ = true;
    }
    if (dac) {
      mailbox_.dac = *dac;
      dac_new_ = true;
    }
  }
  // One wake-up until the display thread has looked at the mailbox.
  if (!wake_pending_.exchange(true, std::memory_order_acq_rel)) wake();
}

int Display::take_keys(Key* out, int capacity) {
  std::lock_guard lock(mutex_);
  int n = 0;
  while (keys_count_ > 0 && n < capacity) {
    out[n++] = keys_[keys_head_];
    keys_head_ = (keys_head_ + 1) % keys_.size();
    --keys_count_;
  }
  return n;
}

bool Display::wait_presented(std::uint64_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, timeout, [&] { return presented_.load() >= count; });
}

Snapshot Display::snapshot() {
  request(Command::Snapshot);
  std::lock_guard lock(mutex_);
  return std::move(snapshot_);
}

Rect Display::picture() {
  request(Command::Snapshot);
  std::lock_guard lock(mutex_);
  return picture_rect_;
}

bool Display::fullscreen() {
  request(Command::Snapshot);
  std::lock_guard lock(mutex_);
  return fullscreen_now_;
}

// --- The display thread ----------------------------------------------------------------------------------
void Display::thread_main(std::promise<std::string>* started) {
  // Signals go to the program's thread, where they end the run.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  std::string why = open();
  if (!why.empty()) {
    close();
    started->set_value(why);
    return;
  }
  started->set_value("");

  bool stopping = false;
  while (!stopping) {
    wait_for_work();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    {
      std::lock_guard lock(mutex_);
      stopping = command_ == Command::Stop;
    }
    if (!stopping) run_commands();
    draw();
  }
  {
    // SDL is shut down only once the request to stop has finished waking this thread through it.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return woken_ >= requested_; });
  }
  close();
  finish(Command::Stop);
}

void Display::wait_for_work() {
  if (x11_fd_ < 0) {
    SDL_Event e;
    if (SDL_WaitEvent(&e)) handle(e);
    return;
  }
  // Events that came in with an earlier reply are already read off the connection: no waiting then.
  SDL_PumpEvents();
  if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
    pollfd fds[2] = {{x11_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // Now and then even with nothing to do: SDL keeps the screen saver off while it pumps events.
    poll(fds, 2, 5000);
  }
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
}

std::string Display::open() {
  std::string why = open_video();
  if (!why.empty()) return why;
  wake_event_ = SDL_RegisterEvents(1);
  if (wake_event_ == static_cast<std::uint32_t>(-1))
    return std::string("cannot set up the window's events (") + SDL_GetError() + ")";

  // Our own drawing has no vertical sync: a compositor that keeps compositing the full-screen window
  // shows whole frames only.
  if (path_ == PresentPath::Surface) SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  int w = config_.width, h = config_.height;
  if (w <= 0 || h <= 0) windowed_size(w, h);
  window_ = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window_) return std::string("cannot create a window (") + SDL_GetError() + ")";
  SDL_SetWindowMinimumSize(window_, 32, 24);

  if (path_ == PresentPath::Renderer) {
    presenter_ = RendererPresenter::create(window_, config_.scale_mode);
    if (!presenter_) path_ = PresentPath::Surface;  // no GPU renderer after all: our own scaling
  }
  if (!presenter_) presenter_ = std::make_unique<SurfacePresenter>(window_, config_.scale_mode);
  if (config_.fullscreen) set_fullscreen(true);

  x11_fd_ = x11_connection(window_);
  if (x11_fd_ >= 0) {
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) x11_fd_ = -1;  // SDL's own waiting, then
  }
  return "";
}

void Display::close() {
  x11_fd_ = -1;  // the event file stays until the thread has ended: the program's thread may still wake it
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_Quit();
  wants_frames_ = false;
}

void Display::finish(Command command) {
  std::lock_guard lock(mutex_);
  if (command_ == command) command_ = Command::None;
  completed_ = requested_;
  done_.notify_all();
}

void Display::set_visible_state() {
  const bool wanted = shown_ && !minimised_;
  if (wanted && !wants_frames_.load()) resend_ = true;
  wants_frames_ = wanted;
}

void Display::set_fullscreen(bool on) {
  if (on && !fullscreen_) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // Back to the window's own size (most window managers do this by themselves).
  if (!on && fullscreen_ && windowed_w_ > 0) SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
  fullscreen_ = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  presenter_->resized();
  redraw_ = true;
}

void Display::run_commands() {
  Command command;
  {
    std::lock_guard lock(mutex_);
    command = command_;
  }
  switch (command) {
    case Command::None:
    case Command::Stop:
      return;
    case Command::Show:
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
      shown_ = true;
      minimised_ = false;
      set_visible_state();
      redraw_ = true;
      break;
    case Command::Hide:
      SDL_HideWindow(window_);
      shown_ = false;
      set_visible_state();
      break;
    case Command::Snapshot: {
      Snapshot s;
      if (have_picture_) {
        presenter_->read_back(current_.pixels.data(), current_.dac, s);
        pixels_changed_ = false;
      }
      std::lock_guard lock(mutex_);
      snapshot_ = std::move(s);
      picture_rect_ = presenter_->picture();
      fullscreen_now_ = fullscreen_;
      break;
    }
  }
  finish(command);
}

void Display::draw() {
  {
    std::lock_guard lock(mutex_);
    wake_pending_.store(false, std::memory_order_release);
    if (pixels_new_) {
      current_.pixels = mailbox_.pixels;
      pixels_changed_ = true;
    }
    if (dac_new_) current_.dac = mailbox_.dac;
    if (pixels_new_ || dac_new_) {
      have_picture_ = true;
      redraw_ = true;
    }
    pixels_new_ = dac_new_ = false;
  }
  if (!redraw_ || !have_picture_ || !shown_ || minimised_) return;
  redraw_ = false;
  if (presenter_->draw(current_.pixels.data(), pixels_changed_, current_.dac)) {
    pixels_changed_ = false;
    presented_.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard lock(mutex_);
    done_.notify_all();
  } else {
    pixels_changed_ = true;
  }
}

void Display::handle(const SDL_Event& e) {
  if (e.type == wake_event_) return;  // the mailbox and the commands are looked at after every batch
  switch (e.type) {
    case SDL_QUIT:
      if (shown_ && config_.on_close) config_.on_close();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (config_.on_close) config_.on_close();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          minimised_ = true;
          set_visible_state();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          minimised_ = false;
          set_visible_state();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          presenter_->exposed();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          presenter_->resized();
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      presenter_->device_reset();
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      on_key(e.key);
      break;
    case SDL_TEXTINPUT:
      if (swallow_text_) {
        swallow_text_ = false;
        break;
      }
      {
        std::uint8_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        const int n = translate_text(e.text.text, codes, static_cast<int>(sizeof codes));
        for (int i = 0; i < n; ++i) queue_key(Key{false, codes[i]});
      }
      break;
    default:
      break;
  }
  if (e.type != SDL_TEXTINPUT && e.type != SDL_KEYDOWN) swallow_text_ = false;
}

void Display::on_key(const SDL_KeyboardEvent& key) {
  const KeyResult r = translate_key(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
  swallow_text_ = r.swallow_text;
  switch (r.action) {
    case KeyResult::Action::None:
      break;
    case KeyResult::Action::Codes:
      queue_key(r.count == 2 ? Key{true, r.codes[1]} : Key{false, r.codes[0]});
      break;
    case KeyResult::Action::ToggleFullscreen:
      if (key.repeat == 0) set_fullscreen(!fullscreen_);
      break;
  }
}

void Display::queue_key(Key key) {
  if (!shown_) return;
  std::lock_guard lock(mutex_);
  if (keys_count_ == keys_.size()) return;  // a full keyboard buffer drops keys, as a PC's does
  keys_[(keys_head_ + keys_count_) % keys_.size()] = key;
  ++keys_count_;
}

}  // namespace glimmora::hosts::window
