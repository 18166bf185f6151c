// A failure a user can meet (no display, an unwritable file, a bad value ...): one message for stderr
// and the exit status that goes with it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace glimmora::system {

// Exit statuses for failures (a run that shows the picture exits with its command-line word count).
inline constexpr int kExitUsage = 64;        // bad option or value
inline constexpr int kExitUnavailable = 69;  // no display, no terminal, missing ffmpeg ...
inline constexpr int kExitSoftware = 70;     // internal error
inline constexpr int kExitCantCreate = 73;   // output file cannot be created
inline constexpr int kExitIo = 74;           // write failed on the way

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4), or 0 when it does not begin
// with one (a stray continuation byte, an overlong form, a surrogate, a cut sequence, 0xF5-0xFF).
inline std::size_t utf8_sequence(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// A text with its control characters (C0, DEL and the C1 controls U+0080-U+009F) and every byte that is
// not part of valid UTF-8 shown as \xNN (each byte), so that a message stays one line of plain text,
// valid for the terminal, whatever a quoted word, file name or environment variable holds. Text
// without them comes back unchanged.
inline std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char u) {
    out += "\\x";
    out += kHex[u >> 4];
    out += kHex[u & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8_sequence(text.substr(i));
    const bool c1 = length == 2 && u == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || u < 0x20 || u == 0x7f || c1) {
      escape(u);
      if (c1) escape(static_cast<unsigned char>(text[i + 1]));
      i += c1 ? 2 : 1;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

class Failure : public std::runtime_error {
 public:
  Failure(int exit_code, const std::string& message) : std::runtime_error(message), exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

}  // namespace glimmora::system
