// Browser key presses as the console key read returns them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/web/keys.h"

namespace glimmora {
namespace {

using namespace hosts::web;

TEST(WebKeys, BrowserKeysGiveTheConsoleCodes) {
  struct Case {
    const char* key;
    const char* code;
    unsigned modifiers;
    std::vector<int> codes;
  };
  const std::vector<Case> cases = {
      {"Escape", "Escape", 0, {27}},
      {"1", "Digit1", 0, {49}},
      {"!", "Digit1", kShift, {33}},
      {"a", "KeyA", 0, {97}},
      {"A", "KeyA", kShift, {65}},
      {" ", "Space", 0, {32}},
      {"é", "Digit2", 0, {130}},  // code page 437
      {"ß", "Minus", 0, {225}},
      {"€", "KeyE", kAltGraph, {}},                   // no place in code page 437
      {"@", "KeyQ", kAltGraph | kCtrl | kAlt, {64}},  // AltGr as Windows reports it
      {"Enter", "Enter", 0, {13}},
      {"Enter", "NumpadEnter", kCtrl, {10}},
      {"Backspace", "Backspace", 0, {8}},
      {"Tab", "Tab", 0, {9}},
      {"Tab", "Tab", kShift, {0, 15}},
      {"ArrowUp", "ArrowUp", 0, {0, 72}},
      {"ArrowUp", "ArrowUp", kCtrl, {0, 141}},
      {"ArrowLeft", "Numpad4", kShift, {0, 75}},
      {"Home", "Home", 0, {0, 71}},
      {"PageDown", "PageDown", 0, {0, 81}},
      {"Delete", "Delete", kCtrl, {0, 147}},
      {"F1", "F1", 0, {0, 59}},
      {"F1", "F1", kShift, {0, 84}},
      {"F10", "F10", kCtrl, {0, 103}},
      {"F4", "F4", kAlt, {0, 107}},
      {"F12", "F12", 0, {0, 134}},
      {"F11", "F11", 0, {}},  // the browser's full screen
      {"x", "KeyX", kAlt, {0, 45}},
      {"≈", "KeyX", kAlt, {0, 45}},  // by the key's place, whatever the layout types
      {"1", "Digit1", kAlt, {0, 120}},
      {"0", "Digit0", kAlt, {0, 129}},
      {"c", "KeyC", kCtrl, {3}},
      {"z", "KeyY", kCtrl, {26}},  // a German layout: the letter the layout types
      {"a", "KeyA", kMeta, {}},    // the system's shortcuts
      {"Shift", "ShiftLeft", kShift, {}},
      {"Dead", "Quote", 0, {}},
      {"Unidentified", "", 0, {}},
      {"ab", "KeyA", 0, {}},  // not one character
  };
  for (const Case& c : cases) {
    const KeyCodes k = translate_key(c.key, c.code, c.modifiers);
    const std::vector<int> got(k.codes.begin(), k.codes.begin() + k.count);
    EXPECT_EQ(got, c.codes) << c.key << " " << c.code << " modifiers " << c.modifiers;
  }
}

TEST(WebKeys, CodePage437RoundTrips) {
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;  // a control code: no key types it
    EXPECT_EQ(platform::cp437_code(platform::cp437_character(static_cast<std::uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(platform::cp437_character(1), 0x263Au);
  EXPECT_EQ(platform::cp437_character(0), 0x20u);
}

}  // namespace
}  // namespace glimmora
