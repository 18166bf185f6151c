#include "hosts/web/keys.h"

#include <array>
#include <cstddef>

namespace glimmora::hosts::web {
namespace {

KeyCodes one(std::uint8_t code) {
  KeyCodes k;
  k.count = 1;
  k.codes[0] = code;
  return k;
}

KeyCodes extended(std::uint8_t scan) {
  KeyCodes k;
  k.count = 2;
  k.codes[0] = 0;
  k.codes[1] = scan;
  return k;
}

// Keys by KeyboardEvent.key that have no character: scan codes plain, with Shift, with Ctrl, with Alt
// (0 where the PC keyboard gives that key nothing different from plain).
struct NamedKey {
  std::string_view key;
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr NamedKey kNamedKeys[] = {
    {"F1", 59, 84, 94, 104},        {"F2", 60, 85, 95, 105},     {"F3", 61, 86, 96, 106},
    {"F4", 62, 87, 97, 107},        {"F5", 63, 88, 98, 108},     {"F6", 64, 89, 99, 109},
    {"F7", 65, 90, 100, 110},       {"F8", 66, 91, 101, 111},    {"F9", 67, 92, 102, 112},
    {"F10", 68, 93, 103, 113},      {"F12", 134, 136, 138, 140}, {"Home", 71, 71, 119, 0},
    {"ArrowUp", 72, 72, 141, 0},    {"PageUp", 73, 73, 132, 0},  {"ArrowLeft", 75, 75, 115, 0},
    {"ArrowRight", 77, 77, 116, 0}, {"End", 79, 79, 117, 0},     {"ArrowDown", 80, 80, 145, 0},
    {"PageDown", 81, 81, 118, 0},   {"Insert", 82, 82, 146, 0},  {"Delete", 83, 83, 147, 0},
};

// PC scan codes of the letter keys A..Z, which Alt turns into extended codes.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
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

// The glyphs of code page 437 below 32 (what the text screen shows for those codes).
constexpr std::array<std::uint16_t, 32> kCp437Low = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The one code point of `text`, or -1 when it is empty, longer, or not valid UTF-8.
std::int32_t single_code_point(std::string_view text) {
  if (text.empty()) return -1;
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  if (b0 < 0x80) {
    length = 1;
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    cp = b0 & 0x07u;
  } else {
    return -1;
  }
  if (text.size() != length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b & 0x3Fu);
  }
  return static_cast<std::int32_t>(cp);
}

// The letter of a KeyboardEvent.code "KeyA".."KeyZ" as 0..25, or -1.
int letter_of_code(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return code[3] - 'A';
  return -1;
}

// The digit of a KeyboardEvent.code "Digit0".."Digit9", or -1.
int digit_of_code(std::string_view code) {
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5] - '0';
  return -1;
}

}  // namespace

int cp437_code(std::uint32_t code_point) {
  if (code_point >= 32 && code_point < 127) return static_cast<int>(code_point);
  for (std::size_t i = 0; i < kCp437High.size(); ++i) {
    if (kCp437High[i] == code_point) return static_cast<int>(128 + i);
  }
  return -1;
}

std::uint32_t cp437_character(std::uint8_t code) {
  if (code < 32) return kCp437Low[code];
  if (code < 127) return code;
  if (code == 127) return 0x2302;
  return kCp437High[static_cast<std::size_t>(code - 128)];
}

KeyCodes translate_key(std::string_view key, std::string_view code, unsigned modifiers) {
  const bool shift = (modifiers & kShift) != 0;
  const bool ctrl = (modifiers & kCtrl) != 0;
  const bool alt_graph = (modifiers & kAltGraph) != 0;
  const bool alt = (modifiers & kAlt) != 0 && !alt_graph;
  if (modifiers & kMeta) return {};  // the system's and the browser's shortcuts

  if (key == "Escape") return one(27);
  if (key == "Enter") return one(ctrl ? 10 : 13);
  if (key == "Backspace") return one(ctrl ? 127 : 8);
  if (key == "Tab") return shift ? extended(15) : one(9);
  for (const NamedKey& k : kNamedKeys) {
    if (k.key != key) continue;
    const std::uint8_t scan = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
    return scan ? extended(scan) : extended(k.plain);
  }

  const std::int32_t cp = single_code_point(key);
  if (alt && !ctrl) {
    // By the key's place on the keyboard, whatever the layout types there.
    if (const int letter = letter_of_code(code); letter >= 0) {
      return extended(kLetterScan[static_cast<std::size_t>(letter)]);
    }
    if (const int digit = digit_of_code(code); digit >= 0) {
      return extended(static_cast<std::uint8_t>(digit == 0 ? 129 : 119 + digit));  // Alt+1..9, 0: 120..129
    }
  }
  if (ctrl && !alt && !alt_graph) {
    // Control characters: Ctrl+A is 1 ... Ctrl+Z is 26, by the letter the layout types.
    if (cp >= 'a' && cp <= 'z') return one(static_cast<std::uint8_t>(cp - 'a' + 1));
    if (cp >= 'A' && cp <= 'Z') return one(static_cast<std::uint8_t>(cp - 'A' + 1));
    if (const int letter = letter_of_code(code); letter >= 0)
      return one(static_cast<std::uint8_t>(letter + 1));
    return {};
  }
  if (cp >= 0) {
    if (const int c = cp437_code(static_cast<std::uint32_t>(cp)); c >= 0)
      return one(static_cast<std::uint8_t>(c));
  }
  return {};  // modifiers alone, dead keys, keys the PC keyboard has not, F11
}

}  // namespace glimmora::hosts::web
