// One key, the same codes from every host: each row is a key press, the codes the program must read
// for it, and the ways each host receives that key (the window's SDL events, the bytes terminals send).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/keys.h"
#include "hosts/window/keys.h"

namespace glimmora::hosts {
namespace {

// A key press in the window: the key event, and the text event SDL sends with it (if any).
struct WindowPress {
  // What the key means in the layout, while scancode is its place on the keyboard. The e acute row
  // has 0xE9 here with the scancode of the 2 key.
  SDL_Keycode key;
  SDL_Scancode scancode;
  std::uint16_t mod;
  // UTF-8, as SDL delivers it. Null stands for a press without a text event, and then only the key
  // event can give codes.
  const char* text = nullptr;
};

// The codes the window queues for a press, the way its event loop handles the two events.
std::vector<int> window_codes(const WindowPress& press) {
  std::vector<int> codes;
  const window::KeyResult r = window::translate_key(press.key, press.scancode, press.mod);
  // No code is negative, so -1 cannot match any row: a key that the window takes for fullscreen by
  // mistake shows up as a failure.
  if (r.action == window::KeyResult::Action::ToggleFullscreen) return {-1};
  codes.assign(r.codes.codes.begin(), r.codes.codes.begin() + r.codes.count);
  // The text counts only if the key event did not already deal with the press. Alt+X comes with
  // the text "x" but must give just 0, 45; without this check a 120 would follow. For a plain "1"
  // the key event gives nothing and the text supplies the 49.
  if (press.text != nullptr && !r.swallow_text) {
    std::uint8_t text[32];
    // The return value is the number of codes written, which can be 0: the euro sign has no place
    // in code page 437.
    const int n = window::translate_text(press.text, text, 32);
    codes.insert(codes.end(), text, text + n);
  }
  return codes;
}

// The codes the terminal queues for its bytes; an interrupt or suspension shows as -1.
std::vector<int> terminal_codes(const std::string& bytes) {
  // A decoder of its own for every sequence, so an unfinished one cannot run into the next.
  term::KeyDecoder decoder;
  std::vector<term::KeyEvent> events;
  // A lone Escape byte may also be the start of a longer sequence, so the decoder cannot settle it
  // on arrival. The tick, one full timeout after the feed, tells it that nothing more is coming
  // and lets the Escape out. Without it the row that sends "\x1b" alone would give no codes.
  decoder.feed(bytes, 1000, events);
  decoder.tick(1000 + term::KeyDecoder::kEscapeTimeoutMs, events);
  std::vector<int> codes;
  for (const term::KeyEvent& e : events) {
    if (e.kind == term::KeyEvent::Kind::Key) {
      codes.insert(codes.end(), e.codes.codes.begin(), e.codes.codes.begin() + e.codes.count);
    } else {
      // Marks an event that is not a key, so a control byte taken for an interrupt fails its row
      // instead of vanishing from the result.
      codes.push_back(-1);
    }
  }
  return codes;
}

// One key with all its forms. Every press and every sequence is checked separately against the
// same codes, so adding another form needs no other change.
struct Row {
  const char* key;
  // A character key gives one number. Other keys give two, 0 and then the key's own number, such
  // as 0, 72 for Up. An empty list means the program must read nothing at all.
  std::vector<int> codes;
  std::vector<WindowPress> window;    // empty: the window keeps this key for itself
  // In the longer sequences the number after the semicolon is 1 plus the modifiers, with Shift as
  // 1, Alt as 2 and Ctrl as 4. So "\x1b[1;5A" is Ctrl+Up, as 5 - 1 = 4, and "\x1b[97;7u" is
  // Ctrl+Alt+A, as 7 - 1 = 6. An Escape byte in front of a character stands for Alt.
  std::vector<std::string> terminal;  // each sequence by itself; empty: no terminal sends the key
};

// Modifier states of the window.
constexpr std::uint16_t kNone = KMOD_NONE, kShift = KMOD_LSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT;

// Where modifiers meet, the rows fix which one wins. Ctrl beats Alt on arrows, function keys and
// letters: Ctrl+Alt+Up gives the 141 of Ctrl+Up. On the digit 1 Ctrl changes nothing, so
// Ctrl+Alt+1 gives the 120 of Alt+1. Function keys F1 to F10 shift by a fixed amount, 25 for
// Shift, 35 for Ctrl and 45 for Alt: F5 is 63 and Ctrl+F5 is 98. F12 moves by 2, 4 and 6 instead,
// from 134 to 136, 138 and 140.
TEST(HostKeys, EveryHostGivesAKeyTheSameCodes) {
  using std::string;
  // Two spellings in the table are needed. "\x1b" and "1" are separate literals because a hex
  // escape takes in every hex digit that follows, so the 1 would become part of the number. The
  // zero byte of Ctrl+2 is built with a length, since a string made from a plain literal would end
  // before it.
  const Row rows[] = {
      // Characters.
      {"1", {49}, {{SDLK_1, SDL_SCANCODE_1, kNone, "1"}}, {"1", "\x1bOq"}},
      {"Shift+A", {65}, {{SDLK_a, SDL_SCANCODE_A, kShift, "A"}}, {"A"}},
      {"e acute", {130}, {{0xE9, SDL_SCANCODE_2, kNone, "\xC3\xA9"}}, {"\xC3\xA9", "\x1b\xC3\xA9"}},
      {"sharp s", {225}, {{0xDF, SDL_SCANCODE_MINUS, kNone, "\xC3\x9F"}}, {"\xC3\x9F"}},
      {"euro sign (not in code page 437)",
       {},
       {{SDLK_e, SDL_SCANCODE_E, KMOD_RALT, "\xE2\x82\xAC"}},
       {"\xE2\x82\xAC"}},
      {"AltGr+Q typing @", {64}, {{SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, "@"}}, {"@"}},
      {"keypad *", {42}, {{SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, kNone, "*"}}, {"*", "\x1bOj"}},
      // Keys that type control codes.
      {"Escape", {27}, {{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kNone}}, {"\x1b", "\x1b[27u"}},
      {"Ctrl+Escape", {27}, {{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kCtrl}}, {"\x1b[27;5u"}},
      {"Enter",
       {13},
       {{SDLK_RETURN, SDL_SCANCODE_RETURN, kNone}, {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kNone}},
       {"\r", "\x1bOM", "\x1b[13u"}},
      {"Ctrl+Enter", {10}, {{SDLK_RETURN, SDL_SCANCODE_RETURN, kCtrl}}, {"\n", "\x1b[13;5u"}},
      {"Backspace", {8}, {{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kNone}}, {"\x7f", "\x1b[127u"}},
      {"Ctrl+Backspace", {127}, {{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kCtrl}}, {"\x1b[127;5u"}},
      {"Alt+Backspace", {8}, {{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kAlt}}, {"\x1b\x7f", "\x1b[127;3u"}},
      {"Tab", {9}, {{SDLK_TAB, SDL_SCANCODE_TAB, kNone}}, {"\t"}},
      {"Shift+Tab", {0, 15}, {{SDLK_TAB, SDL_SCANCODE_TAB, kShift}}, {"\x1b[Z", "\x1b[9;2u"}},
      {"Ctrl+Shift+Tab", {0, 15}, {{SDLK_TAB, SDL_SCANCODE_TAB, kCtrl | kShift}}, {"\x1b[1;6Z", "\x1b[9;6u"}},
      {"Ctrl+A", {1}, {{SDLK_a, SDL_SCANCODE_A, kCtrl}}, {"\x01", "\x1b[97;5u", "\x1b[27;5;97~"}},
      {"Ctrl+Shift+A", {1}, {{SDLK_a, SDL_SCANCODE_A, kCtrl | kShift}}, {"\x1b[97;6u"}},
      {"Ctrl+Alt+A", {1}, {{SDLK_a, SDL_SCANCODE_A, kCtrl | kAlt}}, {"\x1b\x01", "\x1b[97;7u"}},
      {"Ctrl+H", {8}, {{SDLK_h, SDL_SCANCODE_H, kCtrl}}, {"\x08"}},
      {"Ctrl+2", {0, 3}, {{SDLK_2, SDL_SCANCODE_2, kCtrl}}, {string(1, '\0'), "\x1b[50;5u"}},
      {"Ctrl+6", {30}, {{SDLK_6, SDL_SCANCODE_6, kCtrl}}, {"\x1e", "\x1b[54;5u"}},
      {"Ctrl+[", {27}, {{SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, kCtrl}}, {"\x1b[91;5u"}},
      {"Ctrl+\\", {28}, {{SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, kCtrl}}, {"\x1c"}},
      {"Ctrl+]", {29}, {{SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, kCtrl}}, {"\x1d"}},
      // Ctrl that changes nothing: the character, as the window's text event brings it.
      {"Ctrl+1", {49}, {{SDLK_1, SDL_SCANCODE_1, kCtrl, "1"}}, {"\x1b[49;5u"}},
      {"Ctrl+-", {45}, {{SDLK_MINUS, SDL_SCANCODE_MINUS, kCtrl, "-"}}, {"\x1b[45;5u"}},
      // Alt with a character key: that key's code, shifted or not.
      {"Alt+X", {0, 45}, {{SDLK_x, SDL_SCANCODE_X, kAlt, "x"}}, {"\x1bx", "\x1b[120;3u", "\x1b[27;3;120~"}},
      {"Alt+Shift+X", {0, 45}, {{SDLK_x, SDL_SCANCODE_X, kAlt | kShift, "X"}}, {"\x1bX"}},
      {"Alt+1",
       {0, 120},
       {{SDLK_1, SDL_SCANCODE_1, kAlt, "1"}},
       {"\x1b"
        "1"}},
      {"Alt+Shift+1", {0, 120}, {{SDLK_1, SDL_SCANCODE_1, kAlt | kShift, "!"}}, {"\x1b!"}},
      {"Ctrl+Alt+1", {0, 120}, {{SDLK_1, SDL_SCANCODE_1, kCtrl | kAlt, "1"}}, {"\x1b[49;7u"}},
      {"Alt+0",
       {0, 129},
       {{SDLK_0, SDL_SCANCODE_0, kAlt, "0"}},
       {"\x1b"
        "0"}},
      {"Alt+-", {0, 130}, {{SDLK_MINUS, SDL_SCANCODE_MINUS, kAlt, "-"}}, {"\x1b-", "\x1b_"}},
      {"Alt+=", {0, 131}, {{SDLK_EQUALS, SDL_SCANCODE_EQUALS, kAlt, "="}}, {"\x1b=", "\x1b+"}},
      {"Alt+;", {0, 39}, {{SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, kAlt, ";"}}, {"\x1b;", "\x1b:"}},
      {"Alt+/", {0, 53}, {{SDLK_SLASH, SDL_SCANCODE_SLASH, kAlt, "/"}}, {"\x1b/", "\x1b?"}},
      {"Alt+Space", {32}, {{SDLK_SPACE, SDL_SCANCODE_SPACE, kAlt, " "}}, {"\x1b "}},
      // Arrows and the keys above them.
      {"Up", {0, 72}, {{SDLK_UP, SDL_SCANCODE_UP, kNone}}, {"\x1b[A", "\x1bOA"}},
      {"Shift+Up", {0, 72}, {{SDLK_UP, SDL_SCANCODE_UP, kShift}}, {"\x1b[1;2A"}},
      {"Ctrl+Up", {0, 141}, {{SDLK_UP, SDL_SCANCODE_UP, kCtrl}}, {"\x1b[1;5A", "\x1bO5A"}},
      {"Alt+Up", {0, 152}, {{SDLK_UP, SDL_SCANCODE_UP, kAlt}}, {"\x1b[1;3A"}},
      {"Ctrl+Alt+Up", {0, 141}, {{SDLK_UP, SDL_SCANCODE_UP, kCtrl | kAlt}}, {"\x1b[1;7A"}},
      {"Alt+Down", {0, 160}, {{SDLK_DOWN, SDL_SCANCODE_DOWN, kAlt}}, {"\x1b[1;3B"}},
      {"Alt+Left", {0, 155}, {{SDLK_LEFT, SDL_SCANCODE_LEFT, kAlt}}, {"\x1b[1;3D"}},
      {"Ctrl+Right", {0, 116}, {{SDLK_RIGHT, SDL_SCANCODE_RIGHT, kCtrl}}, {"\x1b[1;5C"}},
      {"Alt+Right", {0, 157}, {{SDLK_RIGHT, SDL_SCANCODE_RIGHT, kAlt}}, {"\x1b[1;3C"}},
      {"Home", {0, 71}, {{SDLK_HOME, SDL_SCANCODE_HOME, kNone}}, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}},
      {"Alt+Home", {0, 151}, {{SDLK_HOME, SDL_SCANCODE_HOME, kAlt}}, {"\x1b[1;3H"}},
      {"End", {0, 79}, {{SDLK_END, SDL_SCANCODE_END, kNone}}, {"\x1b[F", "\x1b[4~", "\x1b[8~"}},
      {"Ctrl+End", {0, 117}, {{SDLK_END, SDL_SCANCODE_END, kCtrl}}, {"\x1b[1;5F"}},
      {"Page Up", {0, 73}, {{SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kNone}}, {"\x1b[5~"}},
      {"Ctrl+Page Up", {0, 132}, {{SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kCtrl}}, {"\x1b[5;5~"}},
      {"Alt+Page Down", {0, 161}, {{SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kAlt}}, {"\x1b[6;3~"}},
      {"Insert", {0, 82}, {{SDLK_INSERT, SDL_SCANCODE_INSERT, kNone}}, {"\x1b[2~"}},
      {"Ctrl+Insert", {0, 146}, {{SDLK_INSERT, SDL_SCANCODE_INSERT, kCtrl}}, {"\x1b[2;5~"}},
      {"Delete", {0, 83}, {{SDLK_DELETE, SDL_SCANCODE_DELETE, kNone}}, {"\x1b[3~"}},
      {"Alt+Delete", {0, 163}, {{SDLK_DELETE, SDL_SCANCODE_DELETE, kAlt}}, {"\x1b[3;3~"}},
      // Function keys.
      {"F1", {0, 59}, {{SDLK_F1, SDL_SCANCODE_F1, kNone}}, {"\x1bOP", "\x1b[11~", "\x1b[[A"}},
      {"F5", {0, 63}, {{SDLK_F5, SDL_SCANCODE_F5, kNone}}, {"\x1b[15~", "\x1b[[E"}},
      {"F10", {0, 68}, {{SDLK_F10, SDL_SCANCODE_F10, kNone}}, {"\x1b[21~"}},
      {"Shift+F1", {0, 84}, {{SDLK_F1, SDL_SCANCODE_F1, kShift}}, {"\x1b[1;2P", "\x1bO2P"}},
      {"Ctrl+F5", {0, 98}, {{SDLK_F5, SDL_SCANCODE_F5, kCtrl}}, {"\x1b[15;5~"}},
      {"Alt+F4", {0, 107}, {{SDLK_F4, SDL_SCANCODE_F4, kAlt}}, {"\x1b[1;3S"}},
      {"Ctrl+Alt+F2", {0, 95}, {{SDLK_F2, SDL_SCANCODE_F2, kCtrl | kAlt}}, {"\x1b[1;7Q"}},
      {"F11", {0, 133}, {}, {"\x1b[23~"}},
      {"F12", {0, 134}, {{SDLK_F12, SDL_SCANCODE_F12, kNone}}, {"\x1b[24~"}},
      {"Shift+F12", {0, 136}, {{SDLK_F12, SDL_SCANCODE_F12, kShift}}, {"\x1b[24;2~"}},
      {"Ctrl+F12", {0, 138}, {{SDLK_F12, SDL_SCANCODE_F12, kCtrl}}, {"\x1b[24;5~"}},
      {"Alt+F12", {0, 140}, {{SDLK_F12, SDL_SCANCODE_F12, kAlt}}, {"\x1b[24;3~"}},
  };
  for (const Row& row : rows) {
    // An empty list simply runs no checks, as for F11, which the window uses itself but the
    // terminal passes on as 0, 133.
    for (const WindowPress& press : row.window) {
      EXPECT_EQ(window_codes(press), row.codes) << row.key << " in the window";
    }
    // PrintToString shows escape and other control bytes in readable form, so a failure names the
    // exact sequence without sending it to the terminal that runs the test.
    for (const std::string& bytes : row.terminal) {
      EXPECT_EQ(terminal_codes(bytes), row.codes)
          << row.key << " in the terminal, sent as " << testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace glimmora::hosts
