#include "platform/pc_keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace glimmora::platform {

void PrintTo(const KeyCodes& codes, std::ostream* os) {
  *os << "{";
  for (std::size_t i = 0; i < codes.count; ++i) *os << (i ? ", " : "") << static_cast<int>(codes.codes[i]);
  *os << "}";
}

namespace {

KeyCodes chr(std::uint8_t code) {
  return KeyCodes::character(code);
}
KeyCodes ext(std::uint8_t scan_code) {
  return KeyCodes::extended(scan_code);
}

PcKey named(PcKeyName name, const char* modifiers = "") {
  const std::string m = modifiers;
  return {.name = name,
          .shift = m.find('S') != std::string::npos,
          .ctrl = m.find('C') != std::string::npos,
          .alt = m.find('A') != std::string::npos};
}
PcKey typed(char32_t c, const char* modifiers = "") {
  PcKey key = named(PcKeyName::Character, modifiers);
  key.character = c;
  return key;
}

// The table itself, for the combinations no host can show on its own (the window keeps Alt+Enter and
// F11, a terminal cannot tell Ctrl+Alt+Enter from Ctrl+Enter) and for the order of the modifiers.
TEST(PcKeyboard, ModifiersChooseTheCodeCtrlFirstThenAltThenShift) {
  struct Case {
    const char* name;
    PcKey key;
    KeyCodes codes;
  };
  const Case cases[] = {
      {"Escape with everything held", named(PcKeyName::Escape, "SCA"), chr(27)},
      {"Alt+Enter", named(PcKeyName::Enter, "A"), chr(13)},
      {"Ctrl+Alt+Enter", named(PcKeyName::Enter, "CA"), chr(10)},
      {"Shift+Enter", named(PcKeyName::Enter, "S"), chr(13)},
      {"Alt+Backspace", named(PcKeyName::Backspace, "A"), chr(8)},
      {"Ctrl+Alt+Backspace", named(PcKeyName::Backspace, "CA"), chr(127)},
      {"Ctrl+Tab", named(PcKeyName::Tab, "C"), chr(9)},
      {"Alt+Shift+Tab", named(PcKeyName::Tab, "SA"), ext(15)},
      {"Ctrl+Shift+Tab", named(PcKeyName::Tab, "SC"), ext(15)},
      {"Shift+Insert", named(PcKeyName::Insert, "S"), ext(82)},
      {"Alt+Shift+Insert", named(PcKeyName::Insert, "SA"), ext(162)},
      {"Ctrl+Alt+Shift+Down", named(PcKeyName::Down, "SCA"), ext(145)},
      {"Alt+Shift+F3", named(PcKeyName::F3, "SA"), ext(106)},
      {"Ctrl+Shift+F3", named(PcKeyName::F3, "SC"), ext(96)},
      {"F11", named(PcKeyName::F11), ext(133)},
      {"Shift+F11", named(PcKeyName::F11, "S"), ext(135)},
      {"Ctrl+F11", named(PcKeyName::F11, "C"), ext(137)},
      {"Alt+F11", named(PcKeyName::F11, "A"), ext(139)},
      {"Alt+F10", named(PcKeyName::F10, "A"), ext(113)},
      {"Ctrl+Alt+a", typed('a', "CA"), chr(1)},
      {"Ctrl+Alt+; (no Ctrl code: Alt's)", typed(';', "CA"), ext(39)},
      {"Ctrl+; (no Ctrl code: the character)", typed(';', "C"), chr(59)},
      {"Ctrl+@", typed('@', "C"), ext(3)},
      {"Ctrl+^", typed('^', "C"), chr(30)},
      {"Ctrl+_", typed('_', "C"), chr(31)},
      {"Ctrl+- (no code of its own)", typed('-', "C"), chr('-')},
      {"Shift alone changes no character", typed('a', "S"), chr('a')},
      {"Alt+e acute has no Alt code", typed(U'\u00E9', "A"), chr(130)},
      {"Ctrl+e acute", typed(U'\u00E9', "C"), chr(130)},
      {"a character code page 437 lacks", typed(U'\u20AC'), {}},
      {"with Alt too", typed(U'\u20AC', "A"), {}},
      {"a control character is no key", typed(U'\u0001'), {}},
      {"nor is delete", typed(U'\u007F'), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(console_codes(c.key), c.codes) << c.name;
}

TEST(PcKeyboard, AltWithACharacterKeyGivesThatKeysCode) {
  // The PC's scan codes of the letter keys, A to Z.
  constexpr std::array<std::uint8_t, 26> kLetters = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
  };
  for (int i = 0; i < 26; ++i) {
    const auto lower = static_cast<char32_t>('a' + i);
    const auto upper = static_cast<char32_t>('A' + i);
    EXPECT_EQ(console_codes(typed(lower, "A")), ext(kLetters[static_cast<std::size_t>(i)])) << char('a' + i);
    EXPECT_EQ(console_codes(typed(upper, "SA")), ext(kLetters[static_cast<std::size_t>(i)])) << char('A' + i);
    EXPECT_EQ(console_codes(typed(lower, "C")), chr(static_cast<std::uint8_t>(i + 1))) << char('a' + i);
    EXPECT_EQ(console_codes(typed(lower)), chr(static_cast<std::uint8_t>('a' + i)));
  }
  // The digit row from 1 to =, unshifted and shifted, then the other keys that have an Alt code.
  const std::string digits = "1234567890-=", shifted = "!@#$%^&*()_+";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(120 + i);
    EXPECT_EQ(console_codes(typed(static_cast<char32_t>(digits[i]), "A")), ext(code)) << digits[i];
    EXPECT_EQ(console_codes(typed(static_cast<char32_t>(shifted[i]), "SA")), ext(code)) << shifted[i];
  }
  const std::string punctuation = "[]{};:'\"`~\\|,<.>/?";
  const std::uint8_t scan_codes[] = {26, 27, 26, 27, 39, 39, 40, 40, 41, 41, 43, 43, 51, 51, 52, 52, 53, 53};
  for (std::size_t i = 0; i < punctuation.size(); ++i) {
    EXPECT_EQ(console_codes(typed(static_cast<char32_t>(punctuation[i]), "A")), ext(scan_codes[i]))
        << punctuation[i];
  }
  EXPECT_EQ(console_codes(typed(' ', "A")), chr(32));
}

// Every character of code page 437 from space upwards is typed by exactly one code point, and no code
// point reaches the control codes below 32 or 127.
TEST(PcKeyboard, CodePage437IsOneToOne) {
  std::array<int, 256> hits{};
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (const auto code = cp437_code(c)) ++hits[*code];
  }
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(hits[static_cast<std::size_t>(code)], code < 32 || code == 127 ? 0 : 1) << code;
  }
  const std::pair<char32_t, int> known[] = {
      {U'\u00C7', 128}, {U'\u00E9', 130}, {U'\u00A2', 155}, {U'\u20A7', 158},
      {U'\u2591', 176}, {U'\u256C', 206}, {U'\u03B1', 224}, {U'\u00DF', 225},
      {U'\u221E', 236}, {U'\u00B0', 248}, {U'\u25A0', 254}, {U'\u00A0', 255},
  };
  for (const auto& [c, code] : known) EXPECT_EQ(cp437_code(c), code) << code;
  EXPECT_EQ(cp437_code(0x1F600), std::nullopt);
  EXPECT_EQ(cp437_code(0x100C7), std::nullopt);  // not mistaken for its low 16 bits
}

std::vector<int> decode_text(const std::string& utf8, int capacity = 64) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(capacity));
  const int n = text_codes(utf8, out.data(), capacity);
  return {out.begin(), out.begin() + n};
}

TEST(PcKeyboard, TextGivesItsCodesAndLeavesOutWhatIsMalformed) {
  struct Case {
    const char* name;
    std::string utf8;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"ASCII", "A~ 1", {65, 126, 32, 49}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80z", {130, 176, 122}},
      {"control characters", "a\tb\nc\x7f", {97, 98, 99}},
      {"stray continuation byte", "\x80z", {122}},
      {"a character broken off by the next", "\xC3z\xE2\x96y", {122, 121}},
      {"broken off by another character", "\xE2\xC3\xA9", {130}},
      {"overlong forms", "\xC1\x81\xE0\x80\xA1\xF0\x80\x80\xA1q", {113}},
      {"a surrogate", "\xED\xA0\x80q", {113}},
      {"past U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80q", {113}},
      {"unfinished at the end", "q\xF0\x9F\x98", {113}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_text(c.utf8), c.codes) << c.name;
  EXPECT_EQ(decode_text("12345", 2), (std::vector<int>{49, 50}));  // never past the capacity

  // The decoder keeps its place between bytes given one at a time.
  Utf8Decoder d;
  EXPECT_EQ(d.feed(0xE2), std::nullopt);
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.feed(0x96), std::nullopt);
  EXPECT_EQ(d.feed(0x91), U'\u2591');
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.feed(0xC3), std::nullopt);
  d.reset();
  EXPECT_EQ(d.feed(0xA9), std::nullopt);  // after a reset, a continuation byte is stray
}

TEST(PcKeyboard, PushingAKeyQueuesAllOfItsCodesOrNone) {
  Keyboard keyboard;
  EXPECT_TRUE(push_key(keyboard, chr(49)));
  EXPECT_TRUE(push_key(keyboard, ext(72)));
  EXPECT_TRUE(push_key(keyboard, {}));
  EXPECT_EQ(keyboard.read(), 49);
  EXPECT_EQ(keyboard.read(), 0);
  EXPECT_EQ(keyboard.read(), 72);
  EXPECT_FALSE(keyboard.has_key());

  for (std::size_t i = 0; i + 1 < Keyboard::kCapacity; ++i) ASSERT_TRUE(push_key(keyboard, chr(97)));
  EXPECT_FALSE(push_key(keyboard, ext(59)));  // one place left: the pair does not fit, and no half of it
  EXPECT_TRUE(push_key(keyboard, chr(27)));
  for (std::size_t i = 0; i + 1 < Keyboard::kCapacity; ++i) ASSERT_EQ(keyboard.read(), 97);
  EXPECT_EQ(keyboard.read(), 27);
  EXPECT_EQ(keyboard.read(), -1);
}

TEST(PcKeyboard, AKeyQueueKeepsThePressesAKeyboardHasNoRoomFor) {
  KeyQueue<4> queue;
  EXPECT_TRUE(queue.push(chr(49)));
  EXPECT_TRUE(queue.push(ext(72)));
  EXPECT_TRUE(queue.push({}));  // a press without codes is nothing to queue
  EXPECT_TRUE(queue.push(chr(50)));
  EXPECT_TRUE(queue.push(ext(80)));
  EXPECT_FALSE(queue.push(chr(51)));  // full: dropped

  // A keyboard with two places left takes the first press; the extended one does not fit the place
  // left after it and waits, with the rest behind it.
  Keyboard keyboard;
  for (std::size_t i = 0; i + 2 < Keyboard::kCapacity; ++i) ASSERT_TRUE(keyboard.push(97));
  queue.give(keyboard);
  EXPECT_FALSE(queue.empty());
  for (std::size_t i = 0; i + 2 < Keyboard::kCapacity; ++i) ASSERT_EQ(keyboard.read(), 97);
  EXPECT_EQ(keyboard.read(), 49);
  EXPECT_EQ(keyboard.read(), -1);

  queue.give(keyboard);
  EXPECT_TRUE(queue.empty());
  std::vector<int> codes;
  for (int c = keyboard.read(); c >= 0; c = keyboard.read()) codes.push_back(c);
  EXPECT_EQ(codes, (std::vector<int>{0, 72, 50, 0, 80}));

  // Taken out instead (by a host that hands them over under its own lock), in order, at most as many
  // as asked for.
  EXPECT_TRUE(queue.push(chr(1)));
  EXPECT_TRUE(queue.push(ext(2)));
  EXPECT_TRUE(queue.push(chr(3)));
  KeyCodes out[2];
  ASSERT_EQ(queue.take(out, 2), 2u);
  EXPECT_EQ(out[0], chr(1));
  EXPECT_EQ(out[1], ext(2));
  ASSERT_EQ(queue.take(out, 2), 1u);
  EXPECT_EQ(out[0], chr(3));
  EXPECT_EQ(queue.take(out, 2), 0u);
}

}  // namespace
}  // namespace glimmora::platform
