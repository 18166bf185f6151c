// Turns the bytes a terminal sends for key presses into the key codes the console key read returns.
// The decoder reads which key was pressed (and with which of Shift, Ctrl and Alt) from the bytes and
// the sequences terminals send for them; the PC keyboard (platform/pc_keyboard.h) gives its codes. A
// lone Escape is told apart from the start of an escape sequence by time: an ESC that nothing follows
// within `kEscapeTimeoutMs` is the Escape key. Sequences the program has no key for (mouse reports,
// focus events, pasted text in bracketed paste) are read and dropped, so no part of them can pass for
// a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc_keyboard.h"

namespace glimmora::hosts::term {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    Key,        // a key for the program: `codes`
    Interrupt,  // Ctrl+C: end the run
    Suspend,    // Ctrl+Z: stop the process, as a shell's job control does
  };
  Kind kind = Kind::Key;
  platform::KeyCodes codes;  // what the console key read returns for the key (Ctrl+C: 3, Ctrl+Z: 26)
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
  void utf8(std::uint8_t byte, std::vector<KeyEvent>& out);

  State state_ = State::Ground;
  std::int64_t since_ms_ = 0;  // when the held bytes last grew
  std::string params_;         // parameter bytes of the sequence being read
  bool intermediates_ = false;
  int remaining_ = 0;            // bytes of a mouse report still to skip
  std::size_t paste_match_ = 0;  // how much of the paste end marker has been seen
  platform::Utf8Decoder utf8_;   // a character beyond ASCII being read
};

}  // namespace glimmora::hosts::term
