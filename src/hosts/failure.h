// A failure a user can meet (no display, an unwritable file, a bad value ...): one message for stderr
// and the exit status that goes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace glimmora::hosts {

// Exit statuses for failures (a run that shows the picture exits with its command-line word count).
inline constexpr int kExitUsage = 64;        // bad option or value
inline constexpr int kExitUnavailable = 69;  // no display, no terminal, missing ffmpeg ...
inline constexpr int kExitSoftware = 70;     // internal error
inline constexpr int kExitCantCreate = 73;   // output file cannot be created
inline constexpr int kExitIo = 74;           // write failed on the way

class Failure : public std::runtime_error {
 public:
  Failure(int exit_code, const std::string& message) : std::runtime_error(message), exit_code_(exit_code) {}
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

}  // namespace glimmora::hosts
