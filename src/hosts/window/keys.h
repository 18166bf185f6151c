// Keys of the window as the console key read returns them. The window turns SDL's key and text events
// into PC key presses; the PC keyboard (platform/pc_keyboard.h) gives their codes.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/pc_keyboard.h"

namespace glimmora::hosts::window {

struct KeyResult {
  enum class Action : std::uint8_t {
    None,              // nothing for the program (the key's character, if any, comes as text)
    Codes,             // `codes` for the program
    ToggleFullscreen,  // Alt+Enter, F11: the window's own
  };
  Action action = Action::None;
  platform::KeyCodes codes;
  // The key's text event (if any) must be dropped: the codes above stand for it (Alt+letter).
  bool swallow_text = false;
};

// A key press (or its repeat).
KeyResult translate_key(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers);

// The codes for a text event (UTF-8). Characters with no code in code page 437 are left out.
// Returns the number of codes written to `out` (at most `capacity`).
int translate_text(const char* utf8, std::uint8_t* out, int capacity);

}  // namespace glimmora::hosts::window
