// The command lines Windows starts a screensaver with, read by one pure function:
//   /s            run full screen (Screen Saver settings' "Preview" button, or the idle timer)
//   /p HWND       draw into the small preview window HWND of the settings (also /p:HWND)
//   /c[:HWND]     show the settings dialog, owned by HWND when given (also /c HWND)
//   (nothing)     the settings dialog (what Explorer's "Configure" does)
// The letter may be given in either case and after '-' as well as '/'. HWND is a window handle in
// decimal, as Windows writes it (0x... hexadecimal is taken too).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace glimmora::screensaver {

enum class Action { Run, Preview, Settings };

struct Command {
  Action action = Action::Settings;
  // The window of /p (always there) or of /c (0: none given).
  std::uint64_t window = 0;
  friend bool operator==(const Command&, const Command&) = default;
};

struct Parsed {
  bool ok = false;
  Command command;
  std::string error;  // when not ok: one sentence for the user
};

// The words after the program's name, in UTF-8.
Parsed parse_command_line(std::span<const std::string> words);

// A window handle as Windows writes it on a screensaver's command line; 0 when `text` is not one.
std::uint64_t parse_window_handle(std::string_view text);

}  // namespace glimmora::screensaver
