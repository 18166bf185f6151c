#include "platform/pc_keyboard.h"

#include <cstddef>

#include "platform/machine.h"

namespace glimmora::platform {
namespace {

// One entry of the tables below: a character code, a scan code (read as 0 and the scan code), or
// Same: the modifier changes nothing for this key.
struct Code {
  enum class Kind : std::uint8_t { Same, Character, Scan };
  Kind kind = Kind::Same;
  std::uint8_t value = 0;

  KeyCodes codes() const {
    return kind == Kind::Scan ? KeyCodes::extended(value) : KeyCodes::character(value);
  }
};
constexpr Code chr(std::uint8_t code) {
  return {Code::Kind::Character, code};
}
constexpr Code scan(std::uint8_t scan_code) {
  return {Code::Kind::Scan, scan_code};
}
constexpr Code kSame{};

// The keys without a character, in PcKeyName order from Escape: alone, with Shift, Ctrl, Alt.
struct NamedKey {
  Code plain, shift, ctrl, alt;
};
constexpr std::array<NamedKey, 26> kNamedKeys = {{
    {chr(27), kSame, kSame, kSame},                // Escape
    {chr(13), kSame, chr(10), kSame},              // Enter
    {chr(8), kSame, chr(127), kSame},              // Backspace
    {chr(9), scan(15), kSame, kSame},              // Tab
    {scan(72), kSame, scan(141), scan(152)},       // Up
    {scan(80), kSame, scan(145), scan(160)},       // Down
    {scan(75), kSame, scan(115), scan(155)},       // Left
    {scan(77), kSame, scan(116), scan(157)},       // Right
    {scan(71), kSame, scan(119), scan(151)},       // Home
    {scan(79), kSame, scan(117), scan(159)},       // End
    {scan(73), kSame, scan(132), scan(153)},       // Page Up
    {scan(81), kSame, scan(118), scan(161)},       // Page Down
    {scan(82), kSame, scan(146), scan(162)},       // Insert
    {scan(83), kSame, scan(147), scan(163)},       // Delete
    {scan(59), scan(84), scan(94), scan(104)},     // F1
    {scan(60), scan(85), scan(95), scan(105)},     // F2
    {scan(61), scan(86), scan(96), scan(106)},     // F3
    {scan(62), scan(87), scan(97), scan(107)},     // F4
    {scan(63), scan(88), scan(98), scan(108)},     // F5
    {scan(64), scan(89), scan(99), scan(109)},     // F6
    {scan(65), scan(90), scan(100), scan(110)},    // F7
    {scan(66), scan(91), scan(101), scan(111)},    // F8
    {scan(67), scan(92), scan(102), scan(112)},    // F9
    {scan(68), scan(93), scan(103), scan(113)},    // F10
    {scan(133), scan(135), scan(137), scan(139)},  // F11
    {scan(134), scan(136), scan(138), scan(140)},  // F12
}};
static_assert(static_cast<std::size_t>(PcKeyName::F12) == kNamedKeys.size());

// Alt with a character key gives the key's own code, whichever of its two characters it types. The
// keys are those of the US layout, where the scan codes were defined.
struct CharacterKey {
  char normal, shifted;
  std::uint8_t alt;
};
constexpr CharacterKey kCharacterKeys[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124}, {'6', '^', 125},
    {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129}, {'-', '_', 130}, {'=', '+', 131},
    {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},  {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43},
    {',', '<', 51},  {'.', '>', 52},  {'/', '?', 53},
};
constexpr std::string_view kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr std::uint8_t kLetterRowScan[] = {16, 30, 44};

std::optional<std::uint8_t> alt_scan_code(char32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') {
    for (std::size_t row = 0; row < std::size(kLetterRows); ++row) {
      const auto at = kLetterRows[row].find(static_cast<char>(c));
      if (at != std::string_view::npos) return static_cast<std::uint8_t>(kLetterRowScan[row] + at);
    }
  }
  for (const CharacterKey& k : kCharacterKeys) {
    if (c == static_cast<char32_t>(k.normal) || c == static_cast<char32_t>(k.shifted)) return k.alt;
  }
  return std::nullopt;
}

// Ctrl with a letter gives its control code; so do the few other keys that have one on a PC (Ctrl+2
// has no character and gives a scan code).
std::optional<Code> ctrl_code(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return chr(static_cast<std::uint8_t>(c & 0x1F));
  switch (c) {
    case '2':
    case '@':
      return scan(3);
    case '[':
      return chr(27);
    case '\\':
      return chr(28);
    case ']':
      return chr(29);
    case '6':
    case '^':
      return chr(30);
    case '_':
      return chr(31);
    default:
      return std::nullopt;
  }
}

// Code page 437 above 127, as Unicode code points.
constexpr std::array<char16_t, 128> kCp437High = {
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

}  // namespace

KeyCodes console_codes(const PcKey& key) {
  if (key.name != PcKeyName::Character) {
    const NamedKey& k = kNamedKeys[static_cast<std::size_t>(key.name) - 1];
    if (key.ctrl && k.ctrl.kind != Code::Kind::Same) return k.ctrl.codes();
    if (key.alt && k.alt.kind != Code::Kind::Same) return k.alt.codes();
    if (key.shift && k.shift.kind != Code::Kind::Same) return k.shift.codes();
    return k.plain.codes();
  }
  const char32_t c = key.character;
  if (key.ctrl) {
    if (const auto code = ctrl_code(c)) return code->codes();
  }
  if (key.alt) {
    if (const auto scan_code = alt_scan_code(c)) return KeyCodes::extended(*scan_code);
  }
  if (const auto code = cp437_code(c)) return KeyCodes::character(*code);
  return {};
}

char32_t cp437_character(std::uint8_t code) {
  // The glyphs a PC's text screen shows for the codes below 32 and for 127.
  static constexpr std::array<char16_t, 32> kLow = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  };
  if (code < 32) return kLow[code];
  if (code < 127) return code;
  if (code == 127) return 0x2302;
  return kCp437High[static_cast<std::size_t>(code - 128)];
}

std::optional<std::uint8_t> cp437_code(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  if (code_point < 0xA0 || code_point > 0xFFFF) return std::nullopt;
  for (std::size_t i = 0; i < kCp437High.size(); ++i) {
    if (kCp437High[i] == code_point) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::optional<char32_t> Utf8Decoder::feed(std::uint8_t byte) {
  if (remaining_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_point_ = code_point_ << 6 | (byte & 0x3Fu);
      if (--remaining_ > 0) return std::nullopt;
      const bool valid = code_point_ >= minimum_ && code_point_ <= 0x10FFFF &&
                         (code_point_ < 0xD800 || code_point_ > 0xDFFF);
      if (valid) return code_point_;
      return std::nullopt;
    }
    remaining_ = 0;  // the character is broken off: this byte starts afresh
  }
  if (byte < 0x80) return byte;
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1Fu;
    minimum_ = 0x80;
    remaining_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0Fu;
    minimum_ = 0x800;
    remaining_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07u;
    minimum_ = 0x10000;
    remaining_ = 3;
  }
  // Anything else (a stray continuation byte, 0xC0, 0xC1, 0xF5 and above) begins no character.
  return std::nullopt;
}

int text_codes(std::string_view utf8, std::uint8_t* out, int capacity) {
  Utf8Decoder decoder;
  int n = 0;
  for (const char byte : utf8) {
    const auto c = decoder.feed(static_cast<std::uint8_t>(byte));
    if (!c) continue;
    const KeyCodes codes = console_codes(PcKey{.character = *c});
    if (n + codes.count > capacity) break;
    for (int i = 0; i < codes.count; ++i) out[n++] = codes.codes[static_cast<std::size_t>(i)];
  }
  return n;
}

bool push_key(Keyboard& keyboard, const KeyCodes& codes) {
  if (codes.is_extended()) return keyboard.push_extended(codes.codes[1]);
  if (codes.count == 1) return keyboard.push(codes.codes[0]);
  return true;
}

}  // namespace glimmora::platform
