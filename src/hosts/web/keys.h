// A browser's key press as the codes the console key read returns: a character's code (Escape 27,
// '1' 49, 'a' 97, code page 437 beyond ASCII), or 0 followed by the PC scan code for keys without a
// character (arrows, function keys, Alt with a letter or digit).
#pragma once

#include <cstdint>
#include <string_view>

namespace glimmora::hosts::web {

// Modifier bits as the page passes them along with a key.
enum KeyModifier : unsigned {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kMeta = 8,
  kAltGraph = 16,  // the key types a character of the layout's third level: never an Alt code
};

struct KeyCodes {
  std::uint8_t count = 0;  // 0: nothing for the program
  std::uint8_t codes[2] = {0, 0};
};

// `key` and `code` are KeyboardEvent.key and KeyboardEvent.code (UTF-8). Keys the browser and the page
// keep for themselves (F11) give nothing.
KeyCodes translate_key(std::string_view key, std::string_view code, unsigned modifiers);

// The code page 437 code of a Unicode character, or -1 when it has none.
int cp437_code(std::uint32_t code_point);
// The Unicode character that code page 437 shows for `code` (0..255).
std::uint32_t cp437_character(std::uint8_t code);

}  // namespace glimmora::hosts::web
