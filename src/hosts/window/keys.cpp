#include "hosts/window/keys.h"

#include <array>
#include <cstddef>

namespace glimmora::hosts::window {
namespace {

KeyResult codes(std::uint8_t a) {
  KeyResult r;
  r.action = KeyResult::Action::Codes;
  r.count = 1;
  r.codes[0] = a;
  return r;
}

KeyResult extended(std::uint8_t scan) {
  KeyResult r;
  r.action = KeyResult::Action::Codes;
  r.count = 2;
  r.codes[0] = 0;
  r.codes[1] = scan;
  return r;
}

// Scan codes of the PC keyboard for the keys that Alt turns into extended codes.
std::uint8_t alt_letter_scan(SDL_Scancode sc) {
  static constexpr std::array<std::uint8_t, 26> kLetters = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
  };
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return kLetters[static_cast<std::size_t>(sc - SDL_SCANCODE_A)];
  // Alt with 1..9, 0: 120..129.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
    return static_cast<std::uint8_t>(120 + (sc - SDL_SCANCODE_1));
  return 0;
}

// F1..F10 and F12 by modifier: plain, Shift, Ctrl, Alt.
std::uint8_t function_key_scan(SDL_Keycode key, int which) {
  static constexpr std::array<std::uint8_t, 4> kF1 = {59, 84, 94, 104};
  static constexpr std::array<std::uint8_t, 4> kF12 = {134, 136, 138, 140};
  const auto m = static_cast<std::size_t>(which);
  if (key >= SDLK_F1 && key <= SDLK_F10) return static_cast<std::uint8_t>(kF1[m] + (key - SDLK_F1));
  if (key == SDLK_F12) return kF12[m];
  return 0;
}

struct EditKey {
  SDL_Keycode key;
  std::uint8_t plain;
  std::uint8_t ctrl;
};
constexpr EditKey kEditKeys[] = {
    {SDLK_HOME, 71, 119},   {SDLK_UP, 72, 141},     {SDLK_PAGEUP, 73, 132}, {SDLK_LEFT, 75, 115},
    {SDLK_RIGHT, 77, 116},  {SDLK_END, 79, 117},    {SDLK_DOWN, 80, 145},   {SDLK_PAGEDOWN, 81, 118},
    {SDLK_INSERT, 82, 146}, {SDLK_DELETE, 83, 147},
};

// Code page 437 above 127, as Unicode code points.
constexpr std::array<std::uint16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int cp437(std::uint32_t code_point) {
  if (code_point >= 32 && code_point < 127) return static_cast<int>(code_point);
  for (std::size_t i = 0; i < kCp437High.size(); ++i) {
    if (kCp437High[i] == code_point) return static_cast<int>(128 + i);
  }
  return -1;
}

}  // namespace

KeyResult translate_key(SDL_Keycode key, SDL_Scancode scancode, std::uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // Right Alt is AltGr on many layouts and types characters: only left Alt makes Alt codes.
  const bool alt = (modifiers & KMOD_LALT) != 0;

  if (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT))) {
    KeyResult r;
    r.action = KeyResult::Action::ToggleFullscreen;
    return r;
  }
  switch (key) {
    case SDLK_ESCAPE:
      return codes(27);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return codes(ctrl ? 10 : 13);
    case SDLK_BACKSPACE:
      return codes(ctrl ? 127 : 8);
    case SDLK_TAB:
      return shift ? extended(15) : codes(9);
    default:
      break;
  }
  if (const std::uint8_t f = function_key_scan(key, alt ? 3 : ctrl ? 2 : shift ? 1 : 0)) return extended(f);
  for (const EditKey& e : kEditKeys) {
    if (e.key == key) return extended(ctrl ? e.ctrl : e.plain);
  }
  if (alt && !ctrl) {
    if (const std::uint8_t scan = alt_letter_scan(scancode)) {
      KeyResult r = extended(scan);
      r.swallow_text = true;
      return r;
    }
  }
  if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
    // Control characters: no text event comes for them.
    return codes(static_cast<std::uint8_t>(key - SDLK_a + 1));
  }
  return KeyResult{};
}

int translate_text(const char* utf8, std::uint8_t* out, int capacity) {
  int n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p && n < capacity) {
    std::uint32_t cp = 0;
    int extra = 0;
    if (*p < 0x80) {
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1Fu;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0Fu;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07u;
      extra = 3;
    } else {
      ++p;  // a stray continuation byte
      continue;
    }
    ++p;
    bool valid = true;
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = cp << 6 | (*p & 0x3Fu);
      ++p;
    }
    if (!valid) continue;
    if (const int code = cp437(cp); code >= 0) out[n++] = static_cast<std::uint8_t>(code);
  }
  return n;
}

}  // namespace glimmora::hosts::window
