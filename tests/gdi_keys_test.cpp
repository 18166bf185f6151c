/*
 * Checks the two ways a key gets from the GDI window to the program. A key press goes through
 * translate_key, which answers with codes, with an action for the window, or with nothing. Typed
 * text goes through CharDecoder, one UTF-16 unit at a time, and comes out as code page 437. The
 * flag swallow_char ties the two together: it marks a press whose character message must not count
 * as well, or one key would be read twice.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hosts/gdi/keys.h"

namespace glimmora::hosts::gdi {
namespace {

using Action = KeyResult::Action;

// Copies only the first count entries, as the rest of the array is not part of the result. A
// vector also lets one EXPECT_EQ check both the length and the values.
std::vector<int> codes_of(const KeyResult& r) {
  std::vector<int> out;
  for (int i = 0; i < r.codes.count; ++i) out.push_back(r.codes.codes[static_cast<std::size_t>(i)]);
  return out;
}

TEST(GdiKeys, KeysBecomeConsoleCodes) {
  constexpr KeyState kNone{};
  constexpr KeyState kShift{.shift = true};
  constexpr KeyState kCtrl{.ctrl = true};
  constexpr KeyState kAlt{.alt = true};
  struct Case {
    const char* name;
    unsigned vk;
    unsigned scan;
    // The character the layout gives the key, 0 in the rows for keys that type none. It is
    // separate from scan so that a row can put a letter in another key's place.
    char32_t layout;
    KeyState state;
    Action action;
    std::vector<int> codes;
    bool swallow_char;
  };
  // A leading 0 marks a key without a character, and the next number tells which: F1 has scan code
  // 0x3B, so it gives 0, 59. Alt+X follows its scan code 0x2D to 0, 45, while Ctrl+A takes the
  // letter's number, 65 - 64 = 1.
  const Case cases[] = {
      {"Escape", VK_ESCAPE, 0x01, 0x1B, kNone, Action::Codes, {27}, true},
      {"Enter", VK_RETURN, 0x1C, U'\r', kNone, Action::Codes, {13}, true},
      {"Backspace", VK_BACK, 0x0E, 8, kNone, Action::Codes, {8}, true},
      {"Shift+Tab", VK_TAB, 0x0F, U'\t', kShift, Action::Codes, {0, 15}, true},
      {"F1", VK_F1, 0x3B, 0, kNone, Action::Codes, {0, 59}, true},
      {"F10 (a system key)", VK_F10, 0x44, 0, kNone, Action::Codes, {0, 68}, true},
      {"Ctrl+F2", VK_F2, 0x3C, 0, kCtrl, Action::Codes, {0, 95}, true},
      {"F12", VK_F12, 0x58, 0, kNone, Action::Codes, {0, 134}, true},
      {"Up", VK_UP, 0x48, 0, kNone, Action::Codes, {0, 72}, true},
      {"Ctrl+Left", VK_LEFT, 0x4B, 0, kCtrl, Action::Codes, {0, 115}, true},
      {"Delete", VK_DELETE, 0x53, 0, kNone, Action::Codes, {0, 83}, true},
      {"Page Down", VK_NEXT, 0x51, 0, kNone, Action::Codes, {0, 81}, true},
      {"Alt+X", 'X', 0x2D, U'X', kAlt, Action::Codes, {0, 45}, true},
      {"Alt+1", '1', 0x02, U'1', kAlt, Action::Codes, {0, 120}, true},
      {"Alt+0", '0', 0x0B, U'0', kAlt, Action::Codes, {0, 129}, true},
      {"Ctrl+A", 'A', 0x1E, U'A', kCtrl, Action::Codes, {1}, true},
      {"Ctrl+Z", 'Z', 0x2C, U'Z', kCtrl, Action::Codes, {26}, true},
      // Alt codes follow the key's place, Ctrl codes the layout's character: here A where Q is.
      {"Alt+A at Q's place", 'A', 0x10, U'A', kAlt, Action::Codes, {0, 16}, true},
      {"Ctrl+A at Q's place", 'A', 0x10, U'A', kCtrl, Action::Codes, {1}, true},
      {"Alt+< (no US key)", VK_OEM_102, 0x56, U'<', kAlt, Action::None, {}, false},
      // Characters come as WM_CHAR, not from the key press.
      {"1", '1', 0x02, U'1', kNone, Action::None, {}, false},
      {"Shift+A", 'A', 0x1E, U'A', kShift, Action::None, {}, false},
      {"AltGr+Q (types a character)", 'Q', 0x10, U'Q', kNone, Action::None, {}, false},
      // The window's own keys.
      {"F11", VK_F11, 0x57, 0, kNone, Action::ToggleFullscreen, {}, true},
      {"Alt+Enter", VK_RETURN, 0x1C, U'\r', kAlt, Action::ToggleFullscreen, {}, true},
      {"Alt+F4", VK_F4, 0x3E, 0, kAlt, Action::Close, {}, false},
      {"Space", VK_SPACE, 0x39, U' ', kNone, Action::Pause, {}, true},
      {"Shift+Space", VK_SPACE, 0x39, U' ', kShift, Action::Pause, {}, true},
      {"Ctrl+Space (not the pause key)", VK_SPACE, 0x39, U' ', kCtrl, Action::None, {}, false},
  };
  for (const Case& c : cases) {
    const KeyResult r = translate_key(c.vk, c.scan, c.layout, c.state);
    EXPECT_EQ(r.action, c.action) << c.name;
    EXPECT_EQ(codes_of(r), c.codes) << c.name;
    EXPECT_EQ(r.swallow_char, c.swallow_char) << c.name;
  }
}

TEST(GdiKeys, CharactersBecomeCodePage437) {
  struct Case {
    const char* name;
    std::u16string units;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"ASCII", u"a1!", {'a', '1', '!'}},
      {"Latin letters", u"\u00e9\u00fc", {130, 129}},
      {"box drawing", u"\u2554", {201}},
      // Control characters come along with keys whose codes the key press gave.
      {"control characters", u"\x1b\r\x08\x01", {}},
      {"no code in the code page", u"\u20ac", {}},
      {"a surrogate pair (no code), then a letter", u"\U0001F600x", {'x'}},
      {"a lone low surrogate is dropped", std::u16string(1, u'\xDC00') + u"y", {'y'}},
      {"a high surrogate broken off by a letter", std::u16string(1, u'\xD83D') + u"z", {'z'}},
  };
  for (const Case& c : cases) {
    // Each row gets a new decoder, so half a surrogate pair at the end of one row cannot affect
    // the next.
    CharDecoder decoder;
    std::vector<int> got;
    for (const char16_t unit : c.units) {
      std::uint8_t code = 0;
      // Only a return of 1 means a code was written. For the emoji followed by x, both surrogate
      // units must give nothing and the third unit gives the one code.
      if (decoder.feed(unit, &code, 1) == 1) got.push_back(code);
    }
    EXPECT_EQ(got, c.codes) << c.name;
  }
}

}  // namespace
}  // namespace glimmora::hosts::gdi
