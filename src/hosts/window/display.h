// The window and everything SDL does, on a thread of its own.
//
// The program's thread only hands over what the screen shows (publish) and picks up keys
// (take_keys); it never waits for the window, the window manager or the monitor. The display thread
// sleeps until the display server has something for it or the program has something new, so it
// answers the window manager at once even while the program waits. On X11 it waits on the server's
// connection and an event file of its own, so that no other thread ever talks to the server (SDL's
// own way of waking a waiting thread sends an X event from the waking thread, which can cross the
// window's destruction at the end).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/presenter.h"
#include "hosts/window/window.h"
#include "picture/layout.h"
#include "picture/picture_mailbox.h"
#include "platform/frame.h"

namespace glimmora::hosts::window {

// The SDL video drivers to try: those asked for by name in SDL_VIDEODRIVER, or those of the display
// servers named in the environment (x11 for DISPLAY, wayland for WAYLAND_DISPLAY); "" for none. A
// Wayland compositor that SDL cannot start on is left out, and `refused` (when given) says which one
// and why.
std::string video_drivers(std::string* refused = nullptr);

// Why no window can be shown, or "" when one can: a display server is named in the environment (or a
// video driver is asked for by name in SDL_VIDEODRIVER) and SDL can open it. A driver that shows
// nothing is never taken in silence. Initialises and shuts down SDL's video on the calling thread.
std::string check_display();

struct DisplayConfig {
  bool fullscreen = true;
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;
  PresentPath path = PresentPath::Surface;
  std::string title = "Glimmora";
  // The window's size when not full screen; 0 for 4x (1280x960), or the largest 4:3 size that fits.
  int width = 0;
  int height = 0;
  Monitor monitor;
  // Called on the display thread when the user closes a window, when a window is destroyed from
  // outside and when the connection to the display server is lost.
  std::function<void()> on_close;
  // Called on the display thread when Space, the pause key, is pressed (not for its repeats); it
  // never reaches the program.
  std::function<void()> on_pause_key;
  // Called on the display thread before any other key goes to the program, and on a click.
  std::function<void()> on_input;
  // Shows the keys over the picture for the first seconds after the window appears and whenever the
  // pointer moves (see hints.h).
  bool hints = false;
};

class Display {
 public:
  explicit Display(DisplayConfig config);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Starts the display thread, which opens the display and creates the window (not shown yet).
  // Returns "" or why it failed (the thread has then ended).
  std::string start();
  // Closes the window and ends the thread.
  void stop();

  // --- From the program's thread (one thread: requests are not made from two at once) --------------
  // Shows the window (full screen or not) and returns once it is shown.
  void show();
  // Takes the window off the screen and returns once it is gone.
  void hide();
  // True while a picture would be seen: shown, not minimised. No work is worth doing otherwise.
  bool wants_frames() const { return wants_frames_.load(std::memory_order_relaxed); }
  // True (once) when the display needs the whole picture again: after it was hidden or minimised.
  bool take_resend() { return resend_.exchange(false, std::memory_order_acq_rel); }
  // Hands over what the screen shows: the 320x200 indexes (nullptr: unchanged) and the DAC
  // (nullptr: unchanged). Never blocks for longer than a copy.
  void publish(const std::uint8_t* pixels, const std::array<platform::Rgb6, 256>* dac);
  // A key as the console key read returns it: its code, or 0 and then `code` when `extended`.
  struct Key {
    bool extended = false;
    std::uint8_t code = 0;
  };
  // Moves waiting keys to `out`; returns how many.
  int take_keys(Key* out, int capacity);

  // --- For tests and tools ----------------------------------------------------------------------------
  PresentPath path() const { return path_; }
  std::uint64_t presented() const { return presented_.load(std::memory_order_acquire); }
  // Waits until at least `count` pictures have been shown; false on time-out.
  bool wait_presented(std::uint64_t count, std::chrono::milliseconds timeout);
  // The number of windows (one, or one for each monitor), and SDL's id of window `index`.
  int windows() const { return static_cast<int>(outputs_.size()); }
  std::uint32_t window_id(int index = 0) const { return outputs_[static_cast<std::size_t>(index)].id; }
  // What window `index` shows now (the picture drawn again from the last one handed over).
  Snapshot snapshot(int index = 0);
  // Where the picture lies in window `index`.
  picture::Rect picture(int index = 0);
  bool fullscreen();

 private:
  enum class Command : std::uint8_t { None, Show, Hide, Snapshot, Stop };

  // One window and how it is drawn into.
  struct Output {
    SDL_Window* window = nullptr;
    std::uint32_t id = 0;  // SDL's window id
    int monitor = 0;
    std::unique_ptr<Presenter> presenter;
    bool minimised = false;  // or hidden by the window manager
    bool gone = false;       // destroyed from outside
    bool fullscreen = false;
    int moved_back = 0;  // times taken back to its monitor from another
    int windowed_w = 0;
    int windowed_h = 0;
  };

  void thread_main(std::promise<std::string>* started);
  std::string open();
  std::string open_output(int monitor, int width, int height);
  void close();
  void handle(const SDL_Event& event);
  Output* output_of(std::uint32_t window_id);
  void on_key(const SDL_KeyboardEvent& key);
  void queue_key(Key key);
  void set_fullscreen(bool on);
  void set_fullscreen(Output& output, bool on, bool by_window_manager);
  void show_outputs();
  void keep_on_monitor(Output& output);
  void look_for_losses();
  void set_visible_state();
  void run_commands();
  void draw();
  void wake();
  void wait_for_work();
  void call_up_hints();
  void update_hints();
  void finish(Command command);
  void request(Command command);

  DisplayConfig config_;
  PresentPath path_;
  std::thread thread_;
  std::uint32_t wake_event_ = 0;
  int x11_fd_ = -1;   // the X server connection, when on X11
  int wake_fd_ = -1;  // an eventfd that the program's thread writes to wake the display thread

  // Shared between the threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable done_;
  Command command_ = Command::None;
  std::uint64_t requested_ = 0;
  std::uint64_t woken_ = 0;  // requests whose wake-up call has returned
  std::uint64_t completed_ = 0;
  picture::PictureMailbox mailbox_;  // locks on its own
  std::array<Key, 128> keys_{};
  std::size_t keys_head_ = 0;
  std::size_t keys_count_ = 0;
  int asked_output_ = 0;  // for Snapshot
  Snapshot snapshot_;
  picture::Rect picture_rect_;
  bool fullscreen_now_ = false;

  std::atomic<bool> wants_frames_{false};
  std::atomic<bool> resend_{false};
  std::atomic<std::uint64_t> presented_{0};
  std::atomic<bool> running_{false};

  // The display thread's own (outputs_ is made before the thread reports that it has started, and
  // never changes size after that).
  std::vector<Output> outputs_;
  picture::PictureMailbox::Picture current_;
  bool have_picture_ = false;
  bool pixels_changed_ = false;
  bool redraw_ = false;
  bool shown_ = false;  // by the program
  bool fullscreen_ = false;
  bool swallow_text_ = false;
  bool lost_ = false;    // the connection to the display server broke: nothing is drawn or asked any more
  bool closed_ = false;  // on_close was called for a loss
  std::chrono::steady_clock::time_point hints_since_{};
  int hint_strength_ = 0;  // as last handed to the presenters
};

}  // namespace glimmora::hosts::window
