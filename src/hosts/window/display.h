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
#include "platform/frame.h"
#include "platform/pc_keyboard.h"
#include "screen/canvas.h"

namespace glimmora::hosts::window {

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

class Display final : public screen::Canvas {
 public:
  explicit Display(DisplayConfig config);
  ~Display() override;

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
  void set_showing(bool on) override { on ? show() : hide(); }
  // A picture would be seen (wants_frames) while the window is shown and not minimised; the whole
  // picture is needed again (take_resend) after it was hidden or minimised.

  // Moves waiting key presses to `out`; returns how many.
  int take_keys(platform::KeyCodes* out, int capacity);

  // --- For tests and tools ----------------------------------------------------------------------------
  PresentPath path() const { return path_; }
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
  std::string open_outputs();
  std::string open_output(int monitor, int width, int height);
  void close();
  void handle(const SDL_Event& event);
  Output* output_of(std::uint32_t window_id);
  void on_key(const SDL_KeyboardEvent& key);
  void queue_key(const platform::KeyCodes& key);
  void set_fullscreen(bool on);
  void set_fullscreen(Output& output, bool on, bool by_window_manager);
  void show_outputs();
  void keep_on_monitor(Output& output);
  void look_for_losses();
  void set_visible_state();
  void run_commands();
  void draw();
  void wake() override;
  void wait_for_work();
  void call_up_hints();
  void update_hints();
  void finish(Command command);
  void request(Command command);
  void look_at(int index);

  DisplayConfig config_;
  PresentPath path_;
  std::uint32_t wake_event_ = 0;  // SDL's, when the wake-up is not open (not on X11)
  int x11_fd_ = -1;               // the X server connection, when on X11

  // Shared between the threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable done_;
  Command command_ = Command::None;
  std::uint64_t requested_ = 0;
  std::uint64_t woken_ = 0;  // requests whose wake-up call has returned
  std::uint64_t completed_ = 0;
  platform::KeyQueue<128> keys_;
  int asked_output_ = 0;  // for Snapshot
  Snapshot snapshot_;
  picture::Rect picture_rect_;
  bool fullscreen_now_ = false;

  std::atomic<bool> running_{false};

  // The display thread's own (outputs_ is made before the thread reports that it has started, and
  // never changes size after that).
  std::vector<Output> outputs_;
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
