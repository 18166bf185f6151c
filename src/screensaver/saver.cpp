#include "screensaver/saver.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "hosts/gdi/drawing.h"
#include "hosts/gdi/monitors.h"
#include "platform/clock.h"
#include "run/session.h"
#include "run/trace.h"
#include "screen/canvas.h"
#include "screen/screen_host.h"
#include "screensaver/pointer_watch.h"
#include "system/failure.h"
#include "system/win32/wide.h"

namespace glimmora::screensaver {

using system::win32::narrow;
using system::win32::widen;

namespace {

constexpr wchar_t kWindowClass[] = L"GlimmoraScreensaver";
// The program's thread tells the window's thread that the run is over.
constexpr UINT kRunEnded = WM_APP + 1;
// How often the preview looks at its parent (gone? another size?).
constexpr UINT kParentTimer = 1;
constexpr UINT kParentCheckMs = 100;

// The program's thread hands over a new picture: the window's thread draws it.
constexpr UINT kDrawMessage = WM_APP + 2;

// The picture drawn into the screensaver's window, on the window's own thread (this one, which runs
// the message loop): the program's thread publishes what the screen shows and posts a message.
class SaverCanvas final : public screen::Canvas {
 public:
  explicit SaverCanvas(picture::ScaleMode mode) : gdi_(mode) {}

  // --- The window's thread ---
  void attach(HWND window, std::vector<RECT> areas) {
    gdi_.set_areas(std::move(areas));
    window_.store(window);
  }
  void detach() { window_.store(nullptr); }
  // A new picture was handed over (or the window needs all of it: `whole`).
  void draw(bool whole) {
    const HWND window = window_.load();
    if (take_picture()) {
      gdi_.set_picture(current_.pixels.data(), pixels_changed_, current_.dac);
      pixels_changed_ = false;
    }
    if (!window || !gdi_.has_picture()) return;
    RECT area{};
    GetClientRect(window, &area);
    whole = whole || area.right != width_ || area.bottom != height_;
    width_ = area.right;
    height_ = area.bottom;
    if (HDC dc = GetDC(window)) {
      if (gdi_.draw(dc, width_, height_, whole)) count_presented();
      ReleaseDC(window, dc);
    }
  }
  void paint(HDC dc) {
    RECT area{};
    GetClientRect(window_.load(), &area);
    width_ = area.right;
    height_ = area.bottom;
    gdi_.draw(dc, width_, height_, true);  // black until the first picture
  }

  // --- The program's thread ---
  void set_showing(bool on) override {
    set_wanted(on);
    if (on) wake();
  }

 private:
  void wake() override {
    if (const HWND window = window_.load()) PostMessageW(window, kDrawMessage, 0, 0);
  }

  hosts::gdi::Drawing gdi_;
  std::atomic<HWND> window_{nullptr};
  int width_ = -1;
  int height_ = -1;
};

// The run's trace for the tests: the program's words first, then the lines of glimmora --trace.
class TestTrace final : public run::TraceEncoder {
 public:
  TestTrace(const std::filesystem::path& path, const std::vector<std::string>& words, picture::ScaleMode mode)
      : path_(path), part_(path.wstring() + L".part") {
    out_.open(part_, std::ios::binary | std::ios::trunc);
    if (!out_) throw system::Failure(system::kExitCantCreate, "cannot create " + narrow(part_.wstring()));
    std::string line = "{\"event\":\"settings\",\"words\":[";
    for (std::size_t i = 0; i < words.size(); ++i) line += (i ? ",\"" : "\"") + words[i] + "\"";
    line += "],\"scale\":\"" + std::string(scale_mode_name(mode)) + "\"}\n";
    out_ << line;
  }
  // Puts the file in place once the run is over.
  void commit() {
    out_.close();
    std::error_code error;
    std::filesystem::rename(part_, path_, error);
    if (!out_ || error) throw system::Failure(system::kExitIo, "cannot write " + narrow(path_.wstring()));
  }

 private:
  // Line by line, so that a check can follow the run as it goes.
  void put_line(const char* text, std::size_t size) override {
    out_.write(text, static_cast<std::streamsize>(size));
    out_.flush();
  }

  std::filesystem::path path_;
  std::filesystem::path part_;
  std::ofstream out_;
};

// What the window's procedure needs.
struct Saver {
  HWND parent = nullptr;  // the preview's
  platform::Machine* machine = nullptr;
  SaverCanvas* canvas = nullptr;
  PointerWatch pointer;

  bool full_screen() const { return parent == nullptr; }
  void end() const {
    if (machine) machine->request_stop();
  }
};

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* saver = reinterpret_cast<Saver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    saver = static_cast<Saver*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(saver));
  }
  if (!saver) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_TIMER:
      if (wparam == kParentTimer && saver->parent) {
        RECT area{};
        if (!IsWindow(saver->parent) || !GetClientRect(saver->parent, &area)) {
          saver->end();
        } else {
          RECT mine{};
          GetClientRect(window, &mine);
          if (mine.right != area.right || mine.bottom != area.bottom) {
            MoveWindow(window, 0, 0, area.right, area.bottom, TRUE);
          }
        }
        return 0;
      }
      break;
    case WM_CLOSE:
    case WM_DESTROY:
      saver->end();
      return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wparam, lparam);
    case WM_ERASEBKGND:
      return 1;  // the drawing paints every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (HDC dc = BeginPaint(window, &paint)) saver->canvas->paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case kDrawMessage:
      saver->canvas->draw(false);
      return 0;
    default:
      break;
  }
  if (!saver->full_screen()) return DefWindowProcW(window, message, wparam, lparam);
  // Full screen: what the user does ends it, as Escape ends a run (difference D51).
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      saver->end();
      return 0;
    case WM_MOUSEMOVE: {
      POINT at{};
      GetCursorPos(&at);  // on the screen: the window may move under the pointer
      if (saver->pointer.moved(at.x, at.y)) saver->end();
      return 0;
    }
    case WM_ACTIVATEAPP:
      if (wparam == FALSE) saver->end();  // another program came to the front
      break;
    case WM_SYSCOMMAND:
      // No second screensaver over this one, no other window through the keyboard's menus.
      if ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_MONITORPOWER) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool register_class(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kWindowClass;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string last_error() {
  return system::win32::error_text(GetLastError());
}

}  // namespace

void tell_user(const std::string& message, bool error) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
    std::fprintf(stderr, "glimmora: %s\n", system::printable(message).c_str());
    std::fflush(stderr);
    return;
  }
  MessageBoxW(nullptr, widen(message).c_str(), L"Glimmora",
              static_cast<UINT>(MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION)));
}

int run_saver(HINSTANCE instance, const SaverRun& request) {
  try {
    if (!register_class(instance))
      throw system::Failure(system::kExitUnavailable, "no window: " + last_error());

    run::RunConfig config;
    config.program_words = program_words(request.settings);
    config.word_count = static_cast<int>(config.program_words.size());
    config.quiet = true;  // a screensaver shows no banner and no exit message (difference D51)
    std::unique_ptr<TestTrace> trace;
    if (!request.trace.empty()) {
      trace = std::make_unique<TestTrace>(request.trace, config.program_words, request.settings.scale_mode);
    }
    platform::RealClock clock;
    run::Session session(config, clock);
    SaverCanvas canvas(request.settings.scale_mode);
    Saver saver;
    saver.parent = request.preview_parent;
    saver.machine = &session.machine();
    saver.canvas = &canvas;

    HWND window = nullptr;
    if (saver.full_screen()) {
      // Every monitor: the virtual screen, whose corner need not be at (0, 0).
      const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
      const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
      const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
      const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
      window =
          CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kWindowClass, L"Glimmora", WS_POPUP | WS_VISIBLE,
                          x, y, width, height, nullptr, nullptr, instance, &saver);
    } else {
      RECT area{};
      GetClientRect(saver.parent, &area);
      window = CreateWindowExW(0, kWindowClass, L"Glimmora preview", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0,
                               0, area.right, area.bottom, saver.parent, nullptr, instance, &saver);
    }
    if (!window) throw system::Failure(system::kExitUnavailable, "cannot open a window: " + last_error());
    if (saver.full_screen()) {
      // The picture on each monitor, 4:3 and centred, as --monitor all shows it.
      RECT virtual_screen{};
      GetWindowRect(window, &virtual_screen);
      canvas.attach(window, hosts::gdi::areas_in(virtual_screen, hosts::gdi::list_monitors()));
      ShowCursor(FALSE);
      SetForegroundWindow(window);
      SetFocus(window);
    } else {
      canvas.attach(window, {});
      SetTimer(window, kParentTimer, kParentCheckMs, nullptr);
    }
    screen::ScreenHost host(canvas);
    session.add_host(host);
    if (trace) session.add_host(*trace);

    // The program on a thread of its own; this thread answers the window.
    const DWORD window_thread = GetCurrentThreadId();
    int status = 0;
    std::exception_ptr failure;
    std::thread program([&] {
      try {
        status = session.run();
      } catch (...) {
        failure = std::current_exception();
      }
      PostThreadMessageW(window_thread, kRunEnded, 0, 0);
    });
    MSG message{};
    while (true) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0) {
        saver.end();  // WM_QUIT (or a broken queue): end the run and wait for it
        break;
      }
      if (message.hwnd == nullptr && message.message == kRunEnded) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    program.join();
    canvas.detach();
    saver.machine = nullptr;
    if (IsWindow(window)) DestroyWindow(window);
    if (failure) std::rethrow_exception(failure);
    if (trace) trace->commit();
    // Ended by the user (or the settings' window), the screensaver did what it was asked (difference D51).
    return session.machine().stop_requested() ? 0 : status;
  } catch (const system::Failure& failure) {
    tell_user(failure.what());
    return failure.exit_code();
  } catch (const std::exception& error) {
    tell_user(std::string("internal error: ") + error.what());
    return system::kExitSoftware;
  }
}

}  // namespace glimmora::screensaver
