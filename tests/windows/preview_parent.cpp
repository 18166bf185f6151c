// A stand-in for the Screen Saver settings' preview, for the end-to-end checks of glimmora.scr /p.
//
//   preview_parent          makes the preview window and prints "window HWND"; glimmora.scr /p HWND is
//                           then started by the check, in a process of its own; "child WxH" is printed
//                           once a child window of the screensaver's appears in it
//   preview_parent --self   the same window, with the preview run in this process (Wine shows nothing
//                           drawn into a window of another process); "ended STATUS" when it returns
//
// A line "close" on standard input destroys the window ("destroyed" is printed), as the settings do when
// another screensaver is chosen; the program then ends (without --self, once standard input closes).
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "screensaver/registry.h"
#include "screensaver/saver.h"

namespace {

constexpr wchar_t kClass[] = L"GlimmoraPreviewParent";
constexpr UINT kLookTimer = 1;
constexpr UINT kClose = WM_APP + 7;
// Not 4:3: the preview centres the picture on black.
constexpr int kWidth = 480;
constexpr int kHeight = 300;

bool g_child_seen = false;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

BOOL CALLBACK look_at_child(HWND child, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  if (std::wstring(name) != L"GlimmoraScreensaver") return TRUE;
  RECT area{};
  GetClientRect(child, &area);
  say("child " + std::to_string(area.right) + "x" + std::to_string(area.bottom));
  g_child_seen = true;
  return FALSE;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (!g_child_seen) EnumChildWindows(window, look_at_child, 0);
      return 0;
    case kClose:
      DestroyWindow(window);
      say("destroyed");
      return 0;
    case WM_ERASEBKGND: {
      RECT area{};
      GetClientRect(window, &area);
      FillRect(reinterpret_cast<HDC>(wparam), &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      return 1;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool self = argc > 1 && std::string(argv[1]) == "--self";
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClass;
  RegisterClassExW(&window_class);
  // A popup: its X window is its client area, so that a screenshot of it is the preview alone.
  const HWND window =
      CreateWindowExW(0, kClass, L"Glimmora preview parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100,
                      100, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  if (!window) {
    say("no window");
    return 1;
  }
  SetTimer(window, kLookTimer, 50, nullptr);
  say("window " + std::to_string(reinterpret_cast<std::uintptr_t>(window)));

  // Standard input, read on a thread of its own; the window's thread is told.
  const DWORD main_thread = GetCurrentThreadId();
  std::thread reader([window, main_thread] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "close") PostMessageW(window, kClose, 0, 0);
    }
    PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
  });
  reader.detach();

  if (self) {
    glimmora::screensaver::SaverRun run;
    run.preview_parent = window;
    run.settings = glimmora::screensaver::read_settings();
    const int status = glimmora::screensaver::run_saver(instance, run);
    say("ended " + std::to_string(status));
    return 0;
  }
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
