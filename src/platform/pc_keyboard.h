// The PC keyboard as a DOS program reads it. A host describes a key press in its own neutral terms (a
// named key or the character the key types, and the Shift, Ctrl and Alt state), and console_codes gives
// what the console key read returns for it: the character's code (code page 437), or 0 followed by the
// BIOS scan code for keys without a character (function keys, arrows, Alt with a letter ...), or
// nothing for keys a PC has no code for. Every host reads keys through this one table, so a key gives
// the same codes whichever host it was typed into (difference D19).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace glimmora::platform {

class Keyboard;

enum class PcKeyName : std::uint8_t {
  Character,  // a key that types PcKey::character
  Escape,
  Enter,
  Backspace,
  Tab,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct PcKey {
  PcKeyName name = PcKeyName::Character;
  // For a Character key: the Unicode code point it types. With Shift that is the shifted character
  // ('A', '!'); with Ctrl or Alt, the character the key types without them.
  char32_t character = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// What one key press gives the console key read: nothing, one character code, or 0 and a scan code.
struct KeyCodes {
  std::uint8_t count = 0;
  std::array<std::uint8_t, 2> codes{};

  static constexpr KeyCodes character(std::uint8_t code) { return {1, {code, 0}}; }
  static constexpr KeyCodes extended(std::uint8_t scan_code) { return {2, {0, scan_code}}; }
  bool empty() const { return count == 0; }
  bool is_extended() const { return count == 2; }
  friend bool operator==(const KeyCodes&, const KeyCodes&) = default;
};

// When more than one of Ctrl, Alt and Shift is held, Ctrl counts first, then Alt, then Shift; a
// modifier that makes no difference to a key leaves the choice to the next one.
KeyCodes console_codes(const PcKey& key);

// The code page 437 code of a Unicode character: printable ASCII as itself, and the 128 characters
// above it. Control characters and everything else have none.
std::optional<std::uint8_t> cp437_code(char32_t code_point);
// The character a PC's text screen shows for a code (0..255): the code page 437 glyph, including the
// pictures it shows for the control codes.
char32_t cp437_character(std::uint8_t code);

// Reads UTF-8 one byte at a time. Malformed input (stray continuation bytes, overlong forms,
// surrogates, code points past U+10FFFF) yields nothing; a byte that breaks off a character
// begun before it starts afresh, so only the broken character is lost.
class Utf8Decoder {
 public:
  // The code point that `byte` completes, if any.
  std::optional<char32_t> feed(std::uint8_t byte);
  // True while a character has begun and not yet ended.
  bool pending() const { return remaining_ > 0; }
  void reset() { remaining_ = 0; }

 private:
  char32_t code_point_ = 0;
  char32_t minimum_ = 0;  // the smallest code point that needs the length being read
  int remaining_ = 0;
};

// The codes of typed text (UTF-8), one character after the other, as its keys give them. Characters
// that have no code are left out. Returns the number of codes written to `out`, at most `capacity`.
int text_codes(std::string_view utf8, std::uint8_t* out, int capacity);

// Queues a key's codes, both of an extended key or neither. Returns false when the queue had no room.
// Every host gives the program its keys this way.
bool push_key(Keyboard& keyboard, const KeyCodes& codes);

// Key presses a host took in and has not given the program yet, in the order pressed: kept between
// the program's key tests (under the host's own lock when they arrive on another thread).
template <std::size_t N>
class KeyQueue {
 public:
  // Queues a press with codes; false (and the press is dropped) when the queue is full.
  bool push(const KeyCodes& codes) {
    if (codes.empty()) return true;
    if (size_ == N) return false;
    ring_[(head_ + size_) % N] = codes;
    ++size_;
    return true;
  }
  // Gives the waiting presses to the keyboard in order. A press it has no room for stays, with
  // those after it, for the next key test.
  void give(Keyboard& keyboard) {
    while (size_ > 0 && push_key(keyboard, ring_[head_])) pop();
  }
  // Moves up to `capacity` waiting presses to `out`; returns how many.
  std::size_t take(KeyCodes* out, std::size_t capacity) {
    std::size_t n = 0;
    for (; n < capacity && size_ > 0; ++n) {
      out[n] = ring_[head_];
      pop();
    }
    return n;
  }
  bool empty() const { return size_ == 0; }

 private:
  void pop() {
    head_ = (head_ + 1) % N;
    --size_;
  }

  std::array<KeyCodes, N> ring_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace glimmora::platform
