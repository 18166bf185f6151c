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
#include "hosts/window/wayland.h"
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

// The Wayland display a client connects to.
std::string wayland_name() {
  const std::string name = env("WAYLAND_DISPLAY");
  return name.empty() ? "wayland-0" : name;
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
  std::string refused;
  const std::string drivers = video_drivers(&refused);
  if (drivers.empty()) {
    if (!refused.empty()) return "cannot open the " + refused;
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  std::string where;
  if (requested.empty()) {
    if (!x_display.empty()) where = "display " + x_display;
    if (drivers.find("wayland") != std::string::npos) {
      where += (where.empty() ? "Wayland display " : " or Wayland display ") + wayland_name();
    }
  } else {
    where = "video driver '" + requested + "'";
  }
  // Only the drivers for the servers named in the environment are tried: SDL would otherwise go on
  // to drivers that show nothing.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string why = "cannot open the " + where + " (" + SDL_GetError() + ")";
    if (!refused.empty()) why += ", nor the " + refused;
    return why;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (requested.empty() && !shows_pictures(driver)) {
    SDL_Quit();
    return "cannot open the " + where + " (SDL started its '" + driver + "' driver, which shows nothing)";
  }
  set_hints(driver);
  return "";
}

// The size of a window on `monitor` when not full screen: 4x (1280x960), or the largest 4:3 size that
// fits.
void windowed_size(int monitor, int& w, int& h) {
  w = 1280;
  h = 960;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(monitor, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
      (usable.w < w || usable.h < h)) {
    const picture::Rect r = picture::fit_4_3(usable.w, usable.h);
    w = r.width;
    h = r.height;
  }
}

}  // namespace

std::string video_drivers(std::string* refused) {
  const std::string requested = env("SDL_VIDEODRIVER");
  std::vector<std::string> drivers;
  if (!requested.empty()) {
    std::size_t start = 0;
    while (start <= requested.size()) {
      const std::size_t comma = std::min(requested.find(',', start), requested.size());
      if (comma > start) drivers.push_back(requested.substr(start, comma - start));
      start = comma + 1;
    }
  } else {
    if (!env("DISPLAY").empty()) drivers.emplace_back("x11");
    if (!env("WAYLAND_DISPLAY").empty()) drivers.emplace_back("wayland");
  }
  std::string list;
  for (const std::string& driver : drivers) {
    if (driver == "wayland") {
      // Looked at first: SDL cannot start on every compositor, and crashes where it cannot.
      if (const std::string why = wayland_unusable(env("WAYLAND_DISPLAY")); !why.empty()) {
        if (refused) *refused = "Wayland display " + wayland_name() + ": " + why;
        continue;
      }
    }
    list += (list.empty() ? "" : ",") + driver;
  }
  return list;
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
  // One wake-up until the display thread has looked at the mailbox.
  if (mailbox_.put(pixels, dac)) wake();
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

Snapshot Display::snapshot(int index) {
  {
    std::lock_guard lock(mutex_);
    asked_output_ = index;
  }
  request(Command::Snapshot);
  std::lock_guard lock(mutex_);
  return std::move(snapshot_);
}

picture::Rect Display::picture(int index) {
  {
    std::lock_guard lock(mutex_);
    asked_output_ = index;
  }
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
  sigaddset(&set, SIGQUIT);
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
    if (!lost_) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) handle(e);
    }
    look_for_losses();
    {
      std::lock_guard lock(mutex_);
      stopping = command_ == Command::Stop;
    }
    if (!stopping) run_commands();
    draw();
    look_for_losses();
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
  if (lost_) {
    // Nothing more comes from the display server; only the program's requests are answered.
    if (wake_fd_ >= 0) {
      pollfd p{wake_fd_, POLLIN, 0};
      poll(&p, 1, -1);
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
    }
    return;
  }
  // While the hints fade, the thread wakes often enough to draw each step.
  const int fading_ms = hint_strength_ > 0 ? 40 : -1;
  if (x11_fd_ < 0) {
    SDL_Event e;
    if (fading_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, fading_ms)) handle(e);
    return;
  }
  // Events that came in with an earlier reply are already read off the connection: no waiting then.
  SDL_PumpEvents();
  if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && !x11_connection_lost()) {
    pollfd fds[2] = {{x11_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // Now and then even with nothing to do: SDL keeps the screen saver off while it pumps events.
    poll(fds, 2, fading_ms < 0 ? 5000 : fading_ms);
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

  const int count = SDL_GetNumVideoDisplays();
  if (count < 1) return std::string("cannot find a monitor on the display (") + SDL_GetError() + ")";
  switch (config_.monitor.kind) {
    case Monitor::Kind::Primary:
      why = open_output(0, config_.width, config_.height);
      break;
    case Monitor::Kind::Number:
      if (config_.monitor.number >= count) {
        return "there is no monitor " + std::to_string(config_.monitor.number) + ": the display has " +
               (count == 1 ? std::string("one, monitor 0")
                           : std::to_string(count) + ", 0 to " + std::to_string(count - 1));
      }
      why = open_output(config_.monitor.number, config_.width, config_.height);
      break;
    case Monitor::Kind::All:
      for (int m = 0; m < count && why.empty(); ++m) why = open_output(m, config_.width, config_.height);
      break;
  }
  if (!why.empty()) return why;

  x11_fd_ = x11_connection(outputs_.front().window);
  if (x11_fd_ >= 0) {
    // Windows destroyed by others and a lost server come as X events and errors, not as SDL's events.
    x11_take_over_failures(outputs_.front().window);
    for (const Output& o : outputs_) x11_watch(o.window);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) x11_fd_ = -1;  // SDL's own waiting, then
  }
  if (config_.fullscreen) set_fullscreen(true);
  return "";
}

std::string Display::open_output(int monitor, int width, int height) {
  int w = width, h = height;
  if (w <= 0 || h <= 0) windowed_size(monitor, w, h);
  const int place = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<unsigned>(monitor)));
  SDL_Window* window =
      SDL_CreateWindow(config_.title.c_str(), place, place, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window) return std::string("cannot create a window (") + SDL_GetError() + ")";
  SDL_SetWindowMinimumSize(window, 32, 24);

  Output o;
  o.window = window;
  o.id = SDL_GetWindowID(window);
  o.monitor = monitor;
  if (path_ == PresentPath::Renderer) {
    // Presenting waits for vertical sync in the first window only: the thread presents them in turn.
    o.presenter = RendererPresenter::create(window, config_.scale_mode, outputs_.empty());
    if (!o.presenter && outputs_.empty()) path_ = PresentPath::Surface;  // no GPU renderer after all
  }
  if (!o.presenter) o.presenter = std::make_unique<SurfacePresenter>(window, config_.scale_mode);
  outputs_.push_back(std::move(o));
  return "";
}

void Display::close() {
  x11_fd_ = -1;  // the event file stays until the thread has ended: the program's thread may still wake it
  bool taken_away = lost_;
  for (const Output& o : outputs_) taken_away = taken_away || o.gone;
  if (taken_away) {
    // Nothing to give back to a server that is gone, and SDL's shutdown would meet the broken
    // connection once more on a connection of its own, where Xlib ends the process. A window destroyed
    // by another client SDL would wait for to be unmapped, which never comes. So SDL and its windows
    // are left as they are for the few moments until the process ends. What draws into them goes now,
    // on this thread (after a break, Xlib takes calls from no other).
    for (Output& o : outputs_) o.presenter.reset();
    SDL_TLSCleanup();  // what SDL keeps for this thread, which ends now
    wants_frames_ = false;
    return;
  }
  for (Output& o : outputs_) {
    o.presenter.reset();
    if (o.window) SDL_DestroyWindow(o.window);
    o.window = nullptr;
  }
  x11_settle();
  SDL_Quit();
  x11_forget_all();  // only now: destroying a window that others destroyed first fails harmlessly
  wants_frames_ = false;
}

void Display::finish(Command command) {
  std::lock_guard lock(mutex_);
  if (command_ == command) command_ = Command::None;
  completed_ = requested_;
  done_.notify_all();
}

void Display::set_visible_state() {
  bool any = false;
  for (const Output& o : outputs_) any = any || (!o.minimised && !o.gone);
  const bool wanted = shown_ && any && !lost_;
  if (wanted && !wants_frames_.load()) resend_ = true;
  wants_frames_ = wanted;
}

void Display::look_for_losses() {
  bool lost_now = false;
  if (!lost_ && x11_connection_lost()) {
    lost_ = true;
    lost_now = true;
  }
  for (Output& o : outputs_) {
    if (!o.gone && !lost_ && x11_window_gone(o.window)) {
      o.gone = true;
      lost_now = true;
    }
  }
  if (!lost_now) return;
  set_visible_state();
  // The run ends as when the window is closed; once is enough.
  if (!closed_) {
    closed_ = true;
    if (config_.on_close) config_.on_close();
  }
}

void Display::set_fullscreen(bool on) {
  if (lost_ || outputs_.empty()) return;
  const bool by_window_manager = x11_window_manager_does_fullscreen(outputs_.front().window);
  for (Output& o : outputs_) {
    if (!o.gone) set_fullscreen(o, on, by_window_manager);
  }
  fullscreen_ = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
}

void Display::set_fullscreen(Output& o, bool on, bool by_window_manager) {
  if (on && !o.fullscreen) SDL_GetWindowSize(o.window, &o.windowed_w, &o.windowed_h);
  if (by_window_manager) {
    SDL_SetWindowFullscreen(o.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back to the window's own size (most window managers do this by themselves).
    if (!on && o.fullscreen && o.windowed_w > 0) SDL_SetWindowSize(o.window, o.windowed_w, o.windowed_h);
  } else {
    // Nobody to ask (a bare X server, a kiosk): the window itself covers its monitor, with no border.
    SDL_Rect bounds{};
    if (on && SDL_GetDisplayBounds(o.monitor, &bounds) == 0) {
      SDL_SetWindowBordered(o.window, SDL_FALSE);
      SDL_SetWindowPosition(o.window, bounds.x, bounds.y);
      SDL_SetWindowSize(o.window, bounds.w, bounds.h);
    } else if (!on) {
      SDL_SetWindowBordered(o.window, SDL_TRUE);
      if (o.windowed_w > 0) SDL_SetWindowSize(o.window, o.windowed_w, o.windowed_h);
      const int place = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<unsigned>(o.monitor)));
      SDL_SetWindowPosition(o.window, place, place);
    }
  }
  o.fullscreen = on;
  o.presenter->resized();
}

// A window manager may put a new window where it likes (openbox: on the monitor of the pointer) and
// make it full screen there. One of several that ends up full screen on another monitor than its own
// is taken back to it, a few times at most, so as never to fight a window manager that insists.
void Display::keep_on_monitor(Output& o) {
  if (!o.fullscreen || o.gone || o.moved_back >= 3 || outputs_.size() < 2) return;
  if ((SDL_GetWindowFlags(o.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  if (SDL_GetWindowDisplayIndex(o.window) == o.monitor) return;
  ++o.moved_back;
  SDL_SetWindowFullscreen(o.window, 0);
  const int place = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<unsigned>(o.monitor)));
  SDL_SetWindowPosition(o.window, place, place);
  SDL_SetWindowFullscreen(o.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  o.presenter->resized();
  redraw_ = true;
}

void Display::show_outputs() {
  for (Output& o : outputs_) {
    if (o.gone) continue;
    SDL_ShowWindow(o.window);
    SDL_RaiseWindow(o.window);
    o.minimised = false;
  }
  // With no window manager the keyboard follows the pointer, which may be anywhere: it goes to the
  // window, as a window manager would give it.
  if (!outputs_.front().gone && !x11_window_manager_does_fullscreen(outputs_.front().window)) {
    SDL_SetWindowInputFocus(outputs_.front().window);
  }
}

void Display::run_commands() {
  Command command;
  int asked = 0;
  {
    std::lock_guard lock(mutex_);
    command = command_;
    asked = asked_output_;
  }
  switch (command) {
    case Command::None:
    case Command::Stop:
      return;
    case Command::Show:
      if (!lost_) show_outputs();
      shown_ = true;
      call_up_hints();
      set_visible_state();
      redraw_ = true;
      break;
    case Command::Hide:
      if (!lost_) {
        for (Output& o : outputs_) {
          if (!o.gone) SDL_HideWindow(o.window);
        }
      }
      shown_ = false;
      set_visible_state();
      break;
    case Command::Snapshot: {
      Snapshot s;
      picture::Rect picture;
      if (asked >= 0 && asked < static_cast<int>(outputs_.size()) && !lost_) {
        Output& o = outputs_[static_cast<std::size_t>(asked)];
        if (have_picture_ && !o.gone) {
          o.presenter->read_back(current_.pixels.data(), current_.dac, s);
          pixels_changed_ = false;
        }
        picture = o.presenter->picture();
      }
      std::lock_guard lock(mutex_);
      snapshot_ = std::move(s);
      picture_rect_ = picture;
      fullscreen_now_ = fullscreen_;
      break;
    }
  }
  finish(command);
}

void Display::call_up_hints() {
  if (!config_.hints) return;
  hints_since_ = std::chrono::steady_clock::now();
  update_hints();
}

void Display::update_hints() {
  if (!config_.hints) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hints_since_);
  // In steps of 1/16: each step is a redraw, and finer ones cannot be seen.
  const int strength = (hint_strength(elapsed.count()) + 15) / 16 * 16;
  if (strength == hint_strength_) return;
  hint_strength_ = strength;
  for (Output& o : outputs_) o.presenter->set_hints(strength);
  redraw_ = true;
}

void Display::draw() {
  if (const picture::PictureMailbox::Taken taken = mailbox_.take(current_); taken.any) {
    pixels_changed_ = pixels_changed_ || taken.pixels;
    have_picture_ = true;
    redraw_ = true;
  }
  update_hints();
  if (!redraw_ || !have_picture_ || !shown_ || lost_) return;
  redraw_ = false;
  bool presented = false;
  bool failed = false;
  for (Output& o : outputs_) {
    if (o.minimised || o.gone) continue;
    if (o.presenter->draw(current_.pixels.data(), pixels_changed_, current_.dac)) {
      presented = true;
    } else {
      failed = true;
    }
  }
  pixels_changed_ = failed;  // a presenter that failed starts afresh with the whole picture
  if (presented) {
    presented_.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard lock(mutex_);
    done_.notify_all();
  }
}

Display::Output* Display::output_of(std::uint32_t window_id) {
  for (Output& o : outputs_) {
    if (o.id == window_id) return &o;
  }
  return nullptr;
}

void Display::handle(const SDL_Event& e) {
  if (e.type == wake_event_) return;  // the mailbox and the commands are looked at after every batch
  switch (e.type) {
    case SDL_QUIT:
      if (shown_ && config_.on_close) config_.on_close();
      break;
    case SDL_SYSWMEVENT:
      x11_note_event(e.syswm.msg);
      break;
    case SDL_WINDOWEVENT: {
      Output* o = output_of(e.window.windowID);
      if (!o) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          if (config_.on_close) config_.on_close();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          o->minimised = true;
          set_visible_state();
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          o->minimised = false;
          set_visible_state();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          o->presenter->exposed();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          o->presenter->resized();
          redraw_ = true;
          keep_on_monitor(*o);
          break;
        case SDL_WINDOWEVENT_MOVED:
          keep_on_monitor(*o);
          break;
        default:
          break;
      }
      break;
    }
    case SDL_RENDER_DEVICE_RESET:
      for (Output& o : outputs_) o.presenter->device_reset();
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      on_key(e.key);
      break;
    case SDL_MOUSEMOTION:
      if (shown_) call_up_hints();
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (shown_ && config_.on_input) config_.on_input();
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
  if (key.keysym.sym == SDLK_SPACE && (key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) == 0) {
    // The pause key: its text event is not a key for the program.
    swallow_text_ = true;
    if (key.repeat == 0 && shown_ && config_.on_pause_key) config_.on_pause_key();
    return;
  }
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
  if (config_.on_input) config_.on_input();
  std::lock_guard lock(mutex_);
  if (keys_count_ == keys_.size()) return;  // a full keyboard buffer drops keys, as a PC's does
  keys_[(keys_head_ + keys_count_) % keys_.size()] = key;
  ++keys_count_;
}

}  // namespace glimmora::hosts::window
