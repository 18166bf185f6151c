// A failure a user can meet (no display, an unwritable file, a bad value ...): one message for stderr
// and the exit status that goes with it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace glimmora::hosts {

// Exit statuses for failures (a run that shows the picture exits with its command-line word count).
inline constexpr int kExitUsage = 64;        // bad option or value
inline constexpr int kExitUnavailable = 69;  // no display, no terminal, missing ffmpeg ...
inline constexpr int kExitSoftware = 70;     // internal error
inline constexpr int kExitCantCreate = 73;   // output file cannot be created
inline constexpr int kExitIo = 74;           // write failed on the way

// A text with its control characters (C0 and DEL) shown as \xNN, so that a message stays one line of
// plain text whatever a quoted word or file name holds. Text without them comes back unchanged.
inline std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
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

}  // namespace glimmora::hosts
