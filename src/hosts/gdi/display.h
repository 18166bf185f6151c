// The host's windows and everything GDI does, on a thread of its own.
//
// The program's thread hands over what the screen shows (publish), picks up keys (take_keys) and asks
// for the windows to be shown or hidden; it never waits for the windows or the monitor. The window
// thread runs the message loop: it answers the system at once even while the program waits, and
// draws a new picture when woken by a message to its control window (a message-only window, which
// the system's own loops keep serving while a window is dragged or resized).
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/gdi/drawing.h"
#include "hosts/gdi/keys.h"
#include "picture/layout.h"
#include "platform/pc_keyboard.h"
#include "run/window_options.h"
#include "screen/canvas.h"

namespace glimmora::hosts::gdi {

struct DisplayConfig {
  bool fullscreen = true;
  picture::ScaleMode scale_mode = picture::ScaleMode::Sharp;
  run::Monitor monitor;
  std::wstring title = L"Glimmora";
  // Called on the window thread when the user closes a window (its close box, Alt+F4).
  std::function<void()> on_close;
  // Called on the window thread when Space, the pause key, is pressed (not for its repeats); it never
  // reaches the program.
  std::function<void()> on_pause_key;
  // Called on the window thread before any other key goes to the program, and on a click.
  std::function<void()> on_input;
};

class Display final : public screen::Canvas {
 public:
  explicit Display(DisplayConfig config);
  ~Display() override;

  // Starts the window thread, which makes the windows (not shown yet). Returns "" or why it failed
  // (the thread has then ended).
  std::string start();
  // Closes the windows and ends the thread.
  void stop();

  // --- From the program's thread (one thread) --------------------------------------------------------
  // Shows the windows (full screen or not) and returns once they are shown; hides them.
  void set_showing(bool on) override;
  // Moves waiting key presses to `out`; returns how many.
  int take_keys(platform::KeyCodes* out, int capacity);

  // --- For tests and tools -----------------------------------------------------------------------------
  // Waits until at least `count` pictures have been shown; false on time-out.
  bool wait_presented(std::uint64_t count, std::chrono::milliseconds timeout);
  int windows() const { return static_cast<int>(outputs_.size()); }
  HWND window(int index = 0) const { return outputs_[static_cast<std::size_t>(index)]->hwnd; }
  bool fullscreen();

 private:
  enum class Command : std::uint8_t { None, Show, Hide, Toggle, Stop };

  // One window and how it is drawn into.
  struct Output {
    Display* display = nullptr;
    HWND hwnd = nullptr;
    RECT monitor{};  // the monitor's bounds, for full screen
    std::unique_ptr<Drawing> drawing;
    int width = 0;  // the client area
    int height = 0;
    bool minimised = false;
    bool fullscreen = false;
    int refits = 0;     // times left to cover the monitor again when something else resized the window
    bool whole = true;  // the next draw paints the black around the picture too
    WINDOWPLACEMENT placement{};
  };

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK control_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT on_message(Output& output, UINT message, WPARAM w, LPARAM l);

  void thread_main();
  std::string open();
  std::string open_output(const RECT& monitor, const RECT& work);
  void close();
  void request(Command command);
  void run_commands();
  void finish();
  void wake() override;
  void draw();
  void on_key(WPARAM w, LPARAM l);
  void queue_key(const platform::KeyCodes& key);
  void set_fullscreen(bool on);
  void set_fullscreen(Output& output, bool on);
  static void cover_monitor(Output& output, HWND after, UINT flags);
  void set_visible_state();

  DisplayConfig config_;
  std::atomic<HWND> control_{nullptr};

  // Shared between the threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable done_;
  bool started_ = false;
  std::string start_error_;
  Command command_ = Command::None;
  std::uint64_t requested_ = 0;
  std::uint64_t completed_ = 0;
  platform::KeyQueue<128> keys_;
  bool fullscreen_now_ = false;
  bool running_ = false;

  // The window thread's own (outputs_ is made before the thread reports that it has started, and
  // never changes after that).
  std::vector<std::unique_ptr<Output>> outputs_;
  bool shown_ = false;
  bool fullscreen_ = false;
  bool swallow_char_ = false;
  CharDecoder chars_;
};

}  // namespace glimmora::hosts::gdi
