// glimmora.scr: the screensaver Windows starts with /s, /p HWND or /c (see command_line.h).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "screensaver/command_line.h"
#include "screensaver/dialog.h"
#include "screensaver/registry.h"
#include "screensaver/saver.h"
#include "system/failure.h"
#include "system/win32/wide.h"

namespace {

using namespace glimmora;
using namespace glimmora::screensaver;
using glimmora::system::win32::narrow;

// The words after the program's name, in UTF-8.
std::vector<std::string> command_words() {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return words;
  for (int i = 1; i < count; ++i) words.push_back(narrow(arguments[i]));
  LocalFree(arguments);
  return words;
}

HWND window_of(std::uint64_t handle) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

// For the tests: where the full-screen run or the preview writes its trace.
std::filesystem::path test_trace() {
  const DWORD size = GetEnvironmentVariableW(L"GLIMMORA_SCR_TRACE", nullptr, 0);
  if (size <= 1) return {};
  std::wstring path(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(L"GLIMMORA_SCR_TRACE", path.data(), size);
  path.resize(n < size ? n : 0);
  return path;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const std::vector<std::string> words = command_words();
  const Parsed parsed = parse_command_line(words);
  if (!parsed.ok) {
    tell_user(parsed.error);
    return system::kExitUsage;
  }
  const Command& command = parsed.command;
  if (command.action == Action::Settings) {
    return show_settings_dialog(instance, window_of(command.window));
  }
  SaverRun run;
  run.settings = read_settings();
  run.trace = test_trace();
  if (command.action == Action::Preview) {
    run.preview_parent = window_of(command.window);
    if (!IsWindow(run.preview_parent)) {
      tell_user("there is no window " + std::to_string(command.window) + " to show the preview in");
      return system::kExitUnavailable;
    }
  }
  return run_saver(instance, run);
}
