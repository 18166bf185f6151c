#include "hosts/gdi/keys.h"

#include <windows.h>

#include <optional>

namespace glimmora::hosts::gdi {
namespace {

using platform::KeyCodes;
using platform::PcKey;
using platform::PcKeyName;

KeyResult codes_of(const KeyCodes& codes) {
  KeyResult r;
  if (codes.empty()) return r;
  r.action = KeyResult::Action::Codes;
  r.codes = codes;
  return r;
}

KeyResult window_action(KeyResult::Action action, bool swallow_char) {
  KeyResult r;
  r.action = action;
  r.swallow_char = swallow_char;
  return r;
}

std::optional<PcKeyName> named_key(unsigned vk) {
  if (vk >= VK_F1 && vk <= VK_F12)
    return static_cast<PcKeyName>(static_cast<int>(PcKeyName::F1) + (vk - VK_F1));
  switch (vk) {
    case VK_ESCAPE:
      return PcKeyName::Escape;
    case VK_RETURN:
      return PcKeyName::Enter;
    case VK_BACK:
      return PcKeyName::Backspace;
    case VK_TAB:
      return PcKeyName::Tab;
    case VK_UP:
      return PcKeyName::Up;
    case VK_DOWN:
      return PcKeyName::Down;
    case VK_LEFT:
      return PcKeyName::Left;
    case VK_RIGHT:
      return PcKeyName::Right;
    case VK_HOME:
      return PcKeyName::Home;
    case VK_END:
      return PcKeyName::End;
    case VK_PRIOR:
      return PcKeyName::PageUp;
    case VK_NEXT:
      return PcKeyName::PageDown;
    case VK_INSERT:
      return PcKeyName::Insert;
    case VK_DELETE:
      return PcKeyName::Delete;
    default:
      return std::nullopt;
  }
}

// The character of the key at this place on a US keyboard, 0 for keys that have none there. Alt codes
// are scan codes, which name the key's place, whatever the layout prints on it.
char32_t us_character(unsigned scan_code) {
  static constexpr char kRows[] =
      "\0\0"  // 0x00, Escape
      "1234567890-=\0\0"
      "qwertyuiop[]\0\0"
      "asdfghjkl;'`\0\\"
      "zxcvbnm,./";
  if (scan_code >= sizeof kRows - 1) return 0;
  return static_cast<char32_t>(static_cast<unsigned char>(kRows[scan_code]));
}

}  // namespace

KeyResult translate_key(unsigned vk, unsigned scan_code, char32_t layout_character, KeyState state) {
  if (vk == VK_F11 || (vk == VK_RETURN && state.alt)) {
    return window_action(KeyResult::Action::ToggleFullscreen, true);
  }
  if (vk == VK_F4 && state.alt && !state.ctrl) return window_action(KeyResult::Action::Close, false);
  if (vk == VK_SPACE && !state.ctrl && !state.alt) {
    return window_action(KeyResult::Action::Pause, true);
  }
  PcKey pc;
  pc.shift = state.shift;
  pc.ctrl = state.ctrl;
  pc.alt = state.alt;
  if (const auto name = named_key(vk)) {
    pc.name = *name;
    KeyResult r = codes_of(platform::console_codes(pc));
    r.swallow_char = true;  // Enter, Backspace, Tab and Escape come as control characters too
    return r;
  }
  // A key that types a character, alone or with Shift: its WM_CHAR brings the character.
  if (!pc.ctrl && !pc.alt) return KeyResult{};
  // With Alt held, the key's place chooses the code, as it does on a PC; with Ctrl alone, the
  // character the layout gives the key (letters come lower-case from the layout table already).
  pc.character = pc.alt ? us_character(scan_code) : layout_character;
  if (pc.character >= U'A' && pc.character <= U'Z') pc.character += U'a' - U'A';
  if (pc.character == 0) return KeyResult{};
  const KeyCodes codes = platform::console_codes(pc);
  if (codes.empty() || codes == platform::console_codes(PcKey{.character = pc.character})) return KeyResult{};
  KeyResult r = codes_of(codes);
  // The control character (Ctrl) or WM_SYSCHAR (Alt) that comes along stands for the codes above.
  r.swallow_char = true;
  return r;
}

int CharDecoder::feed(char16_t unit, std::uint8_t* out, int capacity) {
  char32_t c = 0;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_ = unit;
    return 0;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (high_ == 0) return 0;
    c = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (static_cast<char32_t>(unit) - 0xDC00);
  } else {
    c = unit;
  }
  high_ = 0;
  if (capacity < 1) return 0;
  const auto code = platform::cp437_code(c);
  if (!code) return 0;
  out[0] = *code;
  return 1;
}

}  // namespace glimmora::hosts::gdi
