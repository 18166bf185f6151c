// Turns the bytes a terminal sends for key presses into the key codes the console key read returns:
// characters as their codes, keys without a character (arrows, function keys ...) as 0 followed by
// the PC scan code. A lone Escape is told apart from the start of an escape sequence by time: an
// ESC that nothing follows within `kEscapeTimeoutMs` is the Escape key. Sequences the program has no
// key for (mouse reports, focus events, pasted text in bracketed paste) are read and dropped, so no
// part of them can pass for a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glimmora::hosts::term {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    Code,       // a character code: push(value)
    Extended,   // a key without a character: push_extended(value), value being the scan code
    Interrupt,  // Ctrl+C: end the run
    Suspend,    // Ctrl+Z: stop the process, as a shell's job control does
  };
  Kind kind = Kind::Code;
  std::uint8_t value = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  static constexpr std::int64_t kEscapeTimeoutMs = 100;
  // Pasted text that stops arriving before its end marker is given up after this long.
  static constexpr std::int64_t kPasteTimeoutMs = 1000;

  // Decodes `size` bytes received at time `now_ms` (any monotonic millisecond count).
  void feed(const std::uint8_t* data, std::size_t size, std::int64_t now_ms, std::vector<KeyEvent>& out);
  void feed(const std::string& bytes, std::int64_t now_ms, std::vector<KeyEvent>& out) {
    feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), now_ms, out);
  }
  // To be called when no bytes arrived: a lone ESC older than the time-out becomes Escape, and an
  // unfinished sequence is dropped.
  void tick(std::int64_t now_ms, std::vector<KeyEvent>& out);
  // True while bytes are held back waiting for what follows them.
  bool holding() const { return state_ != State::Ground; }

 private:
  enum class State : std::uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, MouseBytes, Utf8, Paste };

  void ground(std::uint8_t byte, std::vector<KeyEvent>& out);
  void after_escape(std::uint8_t byte, std::vector<KeyEvent>& out);
  void csi(std::uint8_t byte, std::vector<KeyEvent>& out);
  void dispatch_csi(std::uint8_t final_byte, std::vector<KeyEvent>& out);
  void ss3(std::uint8_t byte, std::vector<KeyEvent>& out);
  void paste(std::uint8_t byte);

  State state_ = State::Ground;
  std::int64_t since_ms_ = 0;  // when the held bytes last grew
  std::string params_;         // parameter bytes of the sequence being read
  bool intermediates_ = false;
  int remaining_ = 0;            // bytes still to skip (mouse report, UTF-8 character)
  std::size_t paste_match_ = 0;  // how much of the paste end marker has been seen
};

// Scan codes of the keys without a character.
namespace scan {
inline constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr std::uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82, kDelete = 83;
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kShiftTab = 15;
}  // namespace scan

}  // namespace glimmora::hosts::term
