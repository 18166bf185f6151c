// Keys of the window as the console key read returns them. The window turns WM_KEYDOWN (and
// WM_SYSKEYDOWN) and WM_CHAR into PC key presses; the PC keyboard (platform/pc_keyboard.h) gives their
// codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc_keyboard.h"

namespace glimmora::hosts::gdi {

struct KeyState {
  bool shift = false;
  bool ctrl = false;  // a Ctrl key, not the one AltGr makes with right Alt
  bool alt = false;   // left Alt (right Alt is AltGr on many layouts and types characters)
};

struct KeyResult {
  enum class Action : std::uint8_t {
    None,              // nothing for the program (the key's character, if any, comes as WM_CHAR)
    Codes,             // `codes` for the program
    ToggleFullscreen,  // Alt+Enter, F11: the window's own
    Close,             // Alt+F4: closes the window, as everywhere on the system
    Pause,             // Space: pauses and resumes the run; never reaches the program
  };
  Action action = Action::None;
  platform::KeyCodes codes;
  // The key's WM_CHAR (or WM_SYSCHAR) stands for nothing more: the action above covers it.
  bool swallow_char = false;
};

// A key press (or its repeat): the virtual-key code, the PC scan code of the key's place (bits 16 to
// 23 of the message's lParam), and the character the keyboard layout puts on the key without
// modifiers (0 for none: MapVirtualKey's answer).
KeyResult translate_key(unsigned virtual_key, unsigned scan_code, char32_t layout_character, KeyState state);

// The codes for characters of WM_CHAR (UTF-16 units, surrogate pairs joined by the caller's
// decoder). Characters with no code in code page 437 are left out.
class CharDecoder {
 public:
  // Returns the number of codes written to `out` (at most `capacity`) for one UTF-16 unit.
  int feed(char16_t unit, std::uint8_t* out, int capacity);

 private:
  char16_t high_ = 0;  // a high surrogate waiting for its pair
};

}  // namespace glimmora::hosts::gdi
