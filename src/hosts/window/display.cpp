// The display thread, and the requests the program's thread makes of it (each waited for by its
// ticket).
#include "hosts/window/display.h"

#include <cstdlib>
#include <future>

#include "hosts/window/video_driver.h"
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

Display::Display(DisplayConfig config) : config_(std::move(config)), path_(config_.path) {}

Display::~Display() {
  stop();
}

std::string Display::start() {
  std::promise<std::string> started;
  std::future<std::string> result = started.get_future();
  start_drawing([this, &started] { thread_main(&started); });
  std::string why = result.get();
  if (!why.empty()) {
    drawing_.join();
    return why;
  }
  running_ = true;
  return "";
}

void Display::stop() {
  if (!drawing_.joinable()) return;
  if (running_) request(Command::Stop);
  drawing_.join();
  running_ = false;
  wakeup_.close();
}

// --- The program's side ----------------------------------------------------------------------------------
void Display::wake() {
  if (wakeup_.is_open()) {
    wakeup_.call();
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

bool Display::wait_presented(std::uint64_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, timeout, [&] { return presented() >= count; });
}

// Has the display thread look at window `index` (what it shows, where the picture lies).
void Display::look_at(int index) {
  {
    std::lock_guard lock(mutex_);
    asked_output_ = index;
  }
  request(Command::Snapshot);
}

Snapshot Display::snapshot(int index) {
  look_at(index);
  std::lock_guard lock(mutex_);
  return std::move(snapshot_);
}

picture::Rect Display::picture(int index) {
  look_at(index);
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
    wakeup_.wait();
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
    // Now and then even with nothing to do: SDL keeps the screen saver off while it pumps events.
    wakeup_.wait(x11_fd_, fading_ms < 0 ? 5000 : fading_ms);
  } else {
    wakeup_.clear();
  }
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

  why = open_outputs();
  if (!why.empty()) return why;

  x11_fd_ = x11_connection(outputs_.front().window);
  if (x11_fd_ >= 0) {
    // Windows destroyed by others and a lost server come as X events and errors, not as SDL's events.
    x11_take_over_failures(outputs_.front().window);
    for (const Output& o : outputs_) x11_watch(o.window);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    if (!wakeup_.open()) x11_fd_ = -1;  // SDL's own waiting, then
  }
  if (config_.fullscreen) set_fullscreen(true);
  return "";
}

void Display::close() {
  x11_fd_ = -1;  // the wake-up stays until the thread has ended: the program's thread may still call it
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
    set_wanted(false);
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
  set_wanted(false);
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
  set_wanted(shown_ && any && !lost_);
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
  if (take_picture()) redraw_ = true;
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
    count_presented();
    std::lock_guard lock(mutex_);
    done_.notify_all();
  }
}

}  // namespace glimmora::hosts::window
