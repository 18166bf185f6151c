// The window thread, and the requests the program's thread makes of it (each waited for by its ticket).
#include "hosts/gdi/display.h"

#include <algorithm>
#include <utility>

#include "hosts/gdi/monitors.h"

namespace glimmora::hosts::gdi {
namespace {

// The first two go to the control window, posted by wake() and request().
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kCommandMessage = WM_APP + 2;
constexpr UINT kRefitMessage = WM_APP + 3;  // to a window: cover its monitor again (full screen)
constexpr wchar_t kWindowClass[] = L"GlimmoraWindow";
constexpr wchar_t kControlClass[] = L"GlimmoraControl";
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP;

// Reads GetLastError(), so it has to follow the failed call directly, before another Windows call
// replaces the code.
std::string system_error(const char* what) {
  return std::string(what) + " (Windows error " + std::to_string(GetLastError()) + ")";
}

bool register_class(const wchar_t* name, WNDPROC proc, HCURSOR cursor) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = proc;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hCursor = cursor;
  c.hbrBackground = nullptr;  // every pixel is painted by the drawing
  c.lpszClassName = name;
  c.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  // A class that is already registered counts as success, so a second Display in the same process
  // can open too.
  return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

Display::Display(DisplayConfig config) : config_(std::move(config)) {}

Display::~Display() {
  stop();
}

std::string Display::start() {
  // The new thread does all of open() itself, because a window's messages go to the thread that
  // created it. start() sleeps until thread_main has set started_, then either returns the error
  // or marks the display as running.
  start_drawing([this] { thread_main(); });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return started_; });
  if (!start_error_.empty()) {
    lock.unlock();
    // Joined on failure too, so drawing_ is no longer joinable and a later stop() returns at once.
    drawing_.join();
    return start_error_;
  }
  running_ = true;
  return "";
}

void Display::stop() {
  if (!drawing_.joinable()) return;
  bool running = false;
  {
    // A scope of its own, because request() below locks mutex_ again.
    std::lock_guard lock(mutex_);
    running = running_;
    running_ = false;
  }
  if (running) request(Command::Stop);
  drawing_.join();
}

// --- The program's side ----------------------------------------------------------------------------------
void Display::wake() {
  // control_ is null before open() and after close(); a wake is then dropped.
  if (HWND control = control_.load()) PostMessageW(control, kWakeMessage, 0, 0);
}

void Display::request(Command command) {
  std::unique_lock lock(mutex_);
  // Leaves the command in the one slot and sleeps until the window thread has caught up: with
  // requested_ at 4 the ticket is 5, and finish() ends the wait by raising completed_ to 5. A
  // second caller would overwrite the slot, so requests must come from one thread at a time, and
  // never from the window thread, which would wait for itself.
  command_ = command;
  const std::uint64_t ticket = ++requested_;
  HWND control = control_.load();
  if (!control || !PostMessageW(control, kCommandMessage, 0, 0)) return;  // no window thread to ask
  done_.wait(lock, [&] { return completed_ >= ticket; });
}

void Display::set_showing(bool on) {
  request(on ? Command::Show : Command::Hide);
}

int Display::take_keys(platform::KeyCodes* out, int capacity) {
  std::lock_guard lock(mutex_);
  // A negative capacity becomes 0 before the cast, which would otherwise turn it into a huge size.
  return static_cast<int>(keys_.take(out, static_cast<std::size_t>(std::max(capacity, 0))));
}

bool Display::wait_presented(std::uint64_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // True once the count is reached, false if the time runs out first. draw() counts first and then
  // notifies under this mutex, so a picture that arrives between the test and the sleep is not
  // missed.
  return done_.wait_for(lock, timeout, [&] { return presented() >= count; });
}

bool Display::fullscreen() {
  std::lock_guard lock(mutex_);
  return fullscreen_now_;
}

// --- The window thread -----------------------------------------------------------------------------------
void Display::thread_main() {
  std::string why = open();
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    start_error_ = why;
    done_.notify_all();
  }
  if (!why.empty()) {
    close();
    return;
  }
  MSG message;
  // GetMessageW gives 0 for the quit message that Command::Stop posts and -1 for an error; both
  // end the loop. close() runs on this thread because only the thread that created a window may
  // destroy it, and finish() follows it so that stop() goes on only when the windows are gone.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  close();
  finish();
}

std::string Display::open() {
  if (!register_class(kWindowClass, window_proc, LoadCursorW(nullptr, IDC_ARROW)) ||
      !register_class(kControlClass, control_proc, nullptr)) {
    return system_error("cannot register the window's class");
  }
  // A message-only window, never visible, that takes wakes and commands whatever state the picture
  // windows are in. Until its user data is set below, control_proc finds no Display and passes
  // messages on to the system.
  HWND control = CreateWindowExW(0, kControlClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), this);
  if (!control) return system_error("cannot create the window's control window");
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  control_.store(control);  // the program's thread uses it only once start() has returned

  const std::vector<MonitorArea> monitors = list_monitors();
  if (monitors.empty()) return "cannot find a monitor";
  const int count = static_cast<int>(monitors.size());
  std::string why;
  switch (config_.monitor.kind) {
    case run::Monitor::Kind::Primary:
      why = open_output(monitors[0].bounds, monitors[0].work);
      break;
    case run::Monitor::Kind::Number: {
      const int n = config_.monitor.number;
      // Numbers start at 0, so with two monitors number 2 is refused with "the display has 2, 0 to
      // 1".
      if (n >= count) {
        return "there is no monitor " + std::to_string(n) + ": the display has " +
               (count == 1 ? std::string("one, monitor 0")
                           : std::to_string(count) + ", 0 to " + std::to_string(count - 1));
      }
      why = open_output(monitors[static_cast<std::size_t>(n)].bounds,
                        monitors[static_cast<std::size_t>(n)].work);
      break;
    }
    case run::Monitor::Kind::All:
      // The one picture on every monitor, a window on each (difference D38).
      for (const MonitorArea& m : monitors) {
        // After a failure no further window is opened, and thread_main's close() destroys those
        // already made.
        if (why.empty()) why = open_output(m.bounds, m.work);
      }
      break;
  }
  if (!why.empty()) return why;
  if (config_.fullscreen) set_fullscreen(true);
  return "";
}

std::string Display::open_output(const RECT& monitor, const RECT& work) {
  auto o = std::make_unique<Output>();
  o->display = this;
  o->monitor = monitor;
  o->drawing = std::make_unique<Drawing>(config_.scale_mode);
  // Made as a window on its monitor, centred in the part the taskbar leaves; full screen is a change
  // of style and place from there, and back.
  const SIZE client = windowed_client_size(work, kWindowedStyle, 0);
  RECT r{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&r, kWindowedStyle, FALSE, 0);
  const int w = static_cast<int>(r.right - r.left);
  const int h = static_cast<int>(r.bottom - r.top);
  // A window 1296 wide in a work area of 1920 starts (1920 - 1296) / 2 = 312 from its left edge.
  // One larger than the area starts at the edge itself, so its title bar stays in reach.
  const int x = static_cast<int>(work.left) + std::max(0, static_cast<int>(work.right - work.left) - w) / 2;
  const int y = static_cast<int>(work.top) + std::max(0, static_cast<int>(work.bottom - work.top) - h) / 2;
  Output* raw = o.get();
  // Stored before the window is created, because messages sent during creation already reach
  // on_message, which may walk outputs_. The Output lives on the heap, so the pointer the window
  // keeps stays valid when more are added.
  outputs_.push_back(std::move(o));
  HWND hwnd = CreateWindowExW(0, kWindowClass, config_.title.c_str(), kWindowedStyle, x, y, w, h, nullptr,
                              nullptr, GetModuleHandleW(nullptr), raw);
  if (!hwnd) {
    outputs_.pop_back();
    return system_error("cannot create a window");
  }
  raw->placement.length = sizeof(WINDOWPLACEMENT);
  return "";
}

void Display::close() {
  for (auto& o : outputs_) {
    if (o->hwnd) DestroyWindow(o->hwnd);
  }
  if (HWND control = control_.exchange(nullptr)) DestroyWindow(control);
  set_wanted(false);
  SetThreadExecutionState(ES_CONTINUOUS);
}

void Display::finish() {
  std::lock_guard lock(mutex_);
  if (command_ != Command::None) command_ = Command::None;
  // Answers every ticket given out so far. With the slot back at None, a command message that
  // arrives late does nothing.
  completed_ = requested_;
  done_.notify_all();
}

void Display::set_visible_state() {
  bool any = false;
  for (const auto& o : outputs_) any = any || !o->minimised;
  // With two windows and one of them minimised, pictures are still wanted; they stop when the last
  // one is minimised or the display is hidden.
  set_wanted(shown_ && any);
}

void Display::run_commands() {
  Command command = Command::None;
  {
    // The command is copied out and the lock released, since set_fullscreen() and finish() take it
    // themselves.
    std::lock_guard lock(mutex_);
    command = command_;
  }
  switch (command) {
    case Command::None:
      return;
    case Command::Stop:
      // The windows go with the loop; the thread reports the request done once they are gone.
      PostQuitMessage(0);
      return;
    case Command::Show:
      for (auto& o : outputs_) {
        ShowWindow(o->hwnd, SW_SHOW);
        o->minimised = IsIconic(o->hwnd) != FALSE;
        o->whole = true;
      }
      // open() fails unless it made at least one window, so there is a first one here.
      SetForegroundWindow(outputs_.front()->hwnd);
      // Set before the two calls below, which both test it; the other way round, nothing would be
      // drawn on showing.
      shown_ = true;
      // The display stays on while the picture is shown, as it would for a film.
      SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
      set_visible_state();
      draw();
      break;
    case Command::Hide:
      for (auto& o : outputs_) ShowWindow(o->hwnd, SW_HIDE);
      shown_ = false;
      SetThreadExecutionState(ES_CONTINUOUS);
      set_visible_state();
      break;
    case Command::Toggle:
      set_fullscreen(!fullscreen_);
      break;
  }
  finish();
}

void Display::draw() {
  const bool taken = take_picture();
  if (!have_picture_ || !shown_) return;
  bool presented = false;
  for (auto& o : outputs_) {
    // Minimised windows are given the picture too, so that they have it when they are restored.
    if (taken) o->drawing->set_picture(current_.pixels.data(), pixels_changed_, current_.dac);
    if (o->minimised || !o->drawing->has_picture()) continue;
    HDC dc = GetDC(o->hwnd);
    if (!dc) continue;
    if (o->drawing->draw(dc, o->width, o->height, o->whole)) {
      // Cleared only after a successful draw, so a full redraw that fails is asked for again next
      // time.
      o->whole = false;
      presented = true;
    }
    ReleaseDC(o->hwnd, dc);
  }
  pixels_changed_ = false;
  if (presented) {
    // GDI collects drawing calls in batches, so they are pushed out before the picture counts as
    // presented.
    GdiFlush();
    count_presented();
    std::lock_guard lock(mutex_);
    done_.notify_all();
  }
}

void Display::set_fullscreen(bool on) {
  for (auto& o : outputs_) set_fullscreen(*o, on);
  // fullscreen_ is the window thread's own flag; fullscreen_now_ is the copy under mutex_ that
  // fullscreen() reads from other threads.
  fullscreen_ = on;
  std::lock_guard lock(mutex_);
  fullscreen_now_ = on;
}

// Puts the window over the whole of its monitor.
void Display::cover_monitor(Output& o, HWND after, UINT flags) {
  SetWindowPos(o.hwnd, after, static_cast<int>(o.monitor.left), static_cast<int>(o.monitor.top),
               static_cast<int>(o.monitor.right - o.monitor.left),
               static_cast<int>(o.monitor.bottom - o.monitor.top), flags);
}

void Display::set_fullscreen(Output& o, bool on) {
  // Switching on twice would save the full-screen placement over the windowed one that the way
  // back needs.
  if (on == o.fullscreen) return;
  // The style is replaced as a whole, so the visible bit is carried over. A window switched before
  // it is first shown stays hidden.
  const LONG_PTR visible = GetWindowLongPtrW(o.hwnd, GWL_STYLE) & WS_VISIBLE;
  if (on) {
    GetWindowPlacement(o.hwnd, &o.placement);
    SetWindowLongPtrW(o.hwnd, GWL_STYLE, static_cast<LONG_PTR>(kFullscreenStyle) | visible);
    cover_monitor(o, HWND_TOP, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    // A window manager under Wine may still be placing the window from the last switch, and its
    // placement then arrives after ours: the window covers its monitor again, a few times at most.
    o.refits = 3;
  } else {
    SetWindowLongPtrW(o.hwnd, GWL_STYLE, static_cast<LONG_PTR>(kWindowedStyle) | visible);
    SetWindowPlacement(o.hwnd, &o.placement);
    // Moves nothing; SWP_FRAMECHANGED makes the system apply the frame of the new style.
    SetWindowPos(o.hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  // Set after the move, so the WM_SIZE sent while the window grows is not yet taken for a
  // full-screen one and posts no refit.
  o.fullscreen = on;
  o.whole = true;
  InvalidateRect(o.hwnd, nullptr, FALSE);
}

// --- Messages ---------------------------------------------------------------------------------------------
LRESULT CALLBACK Display::control_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<Display*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) {
    if (message == kWakeMessage) {
      self->draw();
      return 0;
    }
    if (message == kCommandMessage) {
      self->run_commands();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, w, l);
}

LRESULT CALLBACK Display::window_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // The pointer given to CreateWindowExW arrives here and is kept with the window. Messages that
  // come even earlier, such as WM_GETMINMAXINFO, find none and get the default handling.
  if (message == WM_NCCREATE) {
    auto* output = static_cast<Output*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    output->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(output));
  }
  auto* output = reinterpret_cast<Output*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!output) return DefWindowProcW(hwnd, message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // Tells close() and a failed open_output() that this window no longer exists.
    output->hwnd = nullptr;
    return DefWindowProcW(hwnd, message, w, l);
  }
  return output->display->on_message(*output, message, w, l);
}

LRESULT Display::on_message(Output& o, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      // The run ends as with Escape; the window goes when the run is over.
      if (config_.on_close) config_.on_close();
      return 0;
    case WM_SIZE:
      // A minimised window reports no useful size, so the last width and height are kept.
      o.minimised = w == SIZE_MINIMIZED;
      if (!o.minimised) {
        o.width = LOWORD(l);
        o.height = HIWORD(l);
        o.whole = true;
        InvalidateRect(o.hwnd, nullptr, FALSE);
        if (o.fullscreen && o.refits > 0 &&
            (o.width != o.monitor.right - o.monitor.left || o.height != o.monitor.bottom - o.monitor.top)) {
          // Counted down so that a window manager that insists on another size cannot keep this
          // going for ever. The message is posted, so the window moves only after the present size
          // change has been dealt with.
          --o.refits;
          PostMessageW(o.hwnd, kRefitMessage, 0, 0);
        }
      }
      set_visible_state();
      return 0;
    case kRefitMessage:
      // Full screen may have ended between the posting and now, and the window must then keep its
      // windowed place.
      if (o.fullscreen && !IsIconic(o.hwnd)) {
        cover_monitor(o, nullptr, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the drawing paints every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(o.hwnd, &paint);
      if (dc) {
        // A window can be asked to paint before draw() has given it a picture, so it gets the
        // current one here. BeginPaint and EndPaint also mark the area as painted; without them
        // WM_PAINT would keep coming.
        if (have_picture_ && !o.drawing->has_picture()) {
          o.drawing->set_picture(current_.pixels.data(), true, current_.dac);
        }
        o.drawing->draw(dc, o.width, o.height, true);
        o.whole = false;
      }
      EndPaint(o.hwnd, &paint);
      return 0;
    }
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      // A monitor changed its size: a full-screen window covers it again.
      if (o.fullscreen) {
        if (HMONITOR m = MonitorFromWindow(o.hwnd, MONITOR_DEFAULTTONEAREST)) {
          MONITORINFO info{};
          info.cbSize = sizeof info;
          if (GetMonitorInfoW(m, &info)) {
            o.monitor = info.rcMonitor;
            cover_monitor(o, nullptr, SWP_NOZORDER | SWP_NOACTIVATE);
          }
        }
        return 0;
      }
      if (message == WM_DPICHANGED) {
        // The system suggests a rectangle that suits the new scaling, and the window takes it as
        // it is.
        const auto* r = reinterpret_cast<const RECT*>(l);
        SetWindowPos(o.hwnd, nullptr, static_cast<int>(r->left), static_cast<int>(r->top),
                     static_cast<int>(r->right - r->left), static_cast<int>(r->bottom - r->top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      // No pointer over the picture in full screen.
      if (o.fullscreen && LOWORD(l) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A modifier alone sends no codes; on_key reads its state when another key is pressed. Other
      // keys end here with 0, so the system does not turn Alt+F4 into a close by itself: that is
      // up to translate_key.
      if (w == VK_MENU || w == VK_SHIFT || w == VK_CONTROL) break;
      on_key(w, l);
      return 0;
    case WM_CHAR: {
      // TranslateMessage has queued this character behind its key press, so on_key has already
      // decided whether to drop it. The exchange clears the flag, so one press drops one
      // character.
      if (std::exchange(swallow_char_, false)) return 0;
      std::uint8_t code = 0;
      if (chars_.feed(static_cast<char16_t>(w), &code, 1) == 1)
        queue_key(platform::KeyCodes::character(code));
      return 0;
    }
    case WM_SYSCHAR:
      // Alt with a key: its codes came with the key press. Nothing for the system's menu either.
      swallow_char_ = false;
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits for itself, so they are masked off before comparing.
      switch (w & 0xFFF0) {
        case SC_KEYMENU:  // Alt alone: there is no menu to go to
          return 0;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          if (shown_) return 0;  // not while the picture is shown
          break;
        default:
          break;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (shown_ && config_.on_input) config_.on_input();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(o.hwnd, message, w, l);
}

void Display::on_key(WPARAM w, LPARAM l) {
  const auto vk = static_cast<unsigned>(w);
  const auto scan = static_cast<unsigned>((l >> 16) & 0xFF);
  // Bit 30 is set when the key was already down, which marks a repeat; bit 29, used below, is set
  // while Alt is held.
  const bool repeat = (l & (1L << 30)) != 0;
  // AltGr comes as right Alt with a left Ctrl the system adds: neither counts as Ctrl or Alt.
  const bool alt_gr = GetKeyState(VK_RMENU) < 0;
  KeyState state;
  state.shift = GetKeyState(VK_SHIFT) < 0;
  state.ctrl = alt_gr ? GetKeyState(VK_RCONTROL) < 0 : GetKeyState(VK_CONTROL) < 0;
  state.alt = (l & (1L << 29)) != 0 && !alt_gr;
  // The top bit only marks a dead key, so it is removed and the plain character remains.
  const auto layout = static_cast<char32_t>(MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu);
  const KeyResult r = translate_key(vk, scan, layout, state);
  swallow_char_ = r.swallow_char;
  switch (r.action) {
    case KeyResult::Action::None:
      break;
    case KeyResult::Action::Codes:
      queue_key(r.codes);
      break;
    case KeyResult::Action::ToggleFullscreen:
      // Repeats are ignored, or holding the key would flip the window back and forth.
      if (!repeat) set_fullscreen(!fullscreen_);
      break;
    case KeyResult::Action::Close:
      if (!repeat && config_.on_close) config_.on_close();
      break;
    case KeyResult::Action::Pause:
      if (!repeat && shown_ && config_.on_pause_key) config_.on_pause_key();
      break;
  }
}

void Display::queue_key(const platform::KeyCodes& key) {
  if (!shown_) return;
  // Called before mutex_ is taken, so the callback does not run with the lock held. Keys pressed
  // while nothing is shown have already been dropped.
  if (config_.on_input) config_.on_input();
  std::lock_guard lock(mutex_);
  keys_.push(key);  // a full keyboard buffer drops keys, as a PC's does
}

}  // namespace glimmora::hosts::gdi
