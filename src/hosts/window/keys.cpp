#include "hosts/window/keys.h"

#include <optional>

#include "platform/pc_keyboard.h"

namespace glimmora::hosts::window {
namespace {

using platform::KeyCodes;
using platform::PcKey;
using platform::PcKeyName;

KeyResult result(const KeyCodes& codes) {
  KeyResult r;
  if (codes.empty()) return r;
  r.action = KeyResult::Action::Codes;
  r.codes = codes;
  return r;
}

std::optional<PcKeyName> named_key(SDL_Keycode key) {
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    return static_cast<PcKeyName>(static_cast<int>(PcKeyName::F1) + (key - SDLK_F1));
  }
  switch (key) {
    case SDLK_ESCAPE:
      return PcKeyName::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return PcKeyName::Enter;
    case SDLK_BACKSPACE:
      return PcKeyName::Backspace;
    case SDLK_TAB:
      return PcKeyName::Tab;
    case SDLK_UP:
      return PcKeyName::Up;
    case SDLK_DOWN:
      return PcKeyName::Down;
    case SDLK_LEFT:
      return PcKeyName::Left;
    case SDLK_RIGHT:
      return PcKeyName::Right;
    case SDLK_HOME:
      return PcKeyName::Home;
    case SDLK_END:
      return PcKeyName::End;
    case SDLK_PAGEUP:
      return PcKeyName::PageUp;
    case SDLK_PAGEDOWN:
      return PcKeyName::PageDown;
    case SDLK_INSERT:
      return PcKeyName::Insert;
    case SDLK_DELETE:
      return PcKeyName::Delete;
    default:
      return std::nullopt;
  }
}

// The character of the key at this place on a US keyboard, 0 for keys that have none there. Alt codes
// are scan codes, which name the key's place, whatever the layout prints on it.
char32_t us_character(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return U'a' + static_cast<char32_t>(sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return U'1' + static_cast<char32_t>(sc - SDL_SCANCODE_1);
  switch (sc) {
    case SDL_SCANCODE_0:
      return U'0';
    case SDL_SCANCODE_MINUS:
      return U'-';
    case SDL_SCANCODE_EQUALS:
      return U'=';
    case SDL_SCANCODE_LEFTBRACKET:
      return U'[';
    case SDL_SCANCODE_RIGHTBRACKET:
      return U']';
    case SDL_SCANCODE_BACKSLASH:
      return U'\\';
    case SDL_SCANCODE_SEMICOLON:
      return U';';
    case SDL_SCANCODE_APOSTROPHE:
      return U'\'';
    case SDL_SCANCODE_GRAVE:
      return U'`';
    case SDL_SCANCODE_COMMA:
      return U',';
    case SDL_SCANCODE_PERIOD:
      return U'.';
    case SDL_SCANCODE_SLASH:
      return U'/';
    default:
      return 0;
  }
}

// The character the layout puts on the key (unshifted), 0 for keys that type none.
char32_t layout_character(SDL_Keycode key) {
  if (key < SDLK_SPACE || key == SDLK_DELETE || (key & SDLK_SCANCODE_MASK) != 0) return 0;
  return static_cast<char32_t>(key);
}

}  // namespace

KeyResult translate_key(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers) {
  if (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT))) {
    KeyResult r;
    r.action = KeyResult::Action::ToggleFullscreen;
    return r;
  }
  PcKey pc;
  pc.shift = (modifiers & KMOD_SHIFT) != 0;
  pc.ctrl = (modifiers & KMOD_CTRL) != 0;
  // Right Alt is AltGr on many layouts and types characters: only left Alt makes Alt codes.
  pc.alt = (modifiers & KMOD_LALT) != 0;

  if (const auto name = named_key(key)) {
    pc.name = *name;
    return result(platform::console_codes(pc));
  }
  // A key that types a character, alone or with Shift: its text event brings the character.
  if (!pc.ctrl && !pc.alt) return KeyResult{};
  // With Alt held, the key's place chooses the code, as it does on a PC; with Ctrl alone, the
  // character the layout gives the key.
  pc.character = pc.alt ? us_character(scancode) : layout_character(key);
  if (pc.character == 0) return KeyResult{};
  const KeyCodes codes = platform::console_codes(pc);
  // Ctrl or Alt that change nothing (Ctrl+1) leave the key to its text event too. Ctrl with a letter
  // comes with no text event.
  if (codes.empty() || codes == platform::console_codes(PcKey{.character = pc.character})) return KeyResult{};
  KeyResult r = result(codes);
  // The text event that comes along with Alt and a key stands for the codes above.
  r.swallow_text = pc.alt;
  return r;
}

int translate_text(const char* utf8, std::uint8_t* out, int capacity) {
  return platform::text_codes(utf8, out, capacity);
}

}  // namespace glimmora::hosts::window
