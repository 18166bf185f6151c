// A browser's key press (KeyboardEvent.key and .code, and the modifiers) as the PC key it stands for;
// the shared PC keyboard table gives the codes the console key read returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc_keyboard.h"

namespace glimmora::hosts::web {

// Modifier bits as the page passes them along with a key.
enum KeyModifier : unsigned {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kMeta = 8,
  kAltGraph = 16,  // the key types a character of the layout's third level: never an Alt code
};

using platform::KeyCodes;

// `key` and `code` are KeyboardEvent.key and KeyboardEvent.code (UTF-8). Keys the browser and the page
// keep for themselves (F11, the system's shortcuts with Meta) give nothing.
KeyCodes translate_key(std::string_view key, std::string_view code, unsigned modifiers);

}  // namespace glimmora::hosts::web
