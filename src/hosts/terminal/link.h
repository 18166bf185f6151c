// What the terminal host needs from a terminal: input without blocking, output without blocking,
// the screen's size, and the picture screen to enter and leave. The real terminal is a Tty; tests use
// their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimmora::hosts::term {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class Link {
 public:
  virtual ~Link() = default;
  // Reads waiting input into `buffer` without blocking; 0 when nothing is waiting.
  virtual std::size_t read_input(std::uint8_t* buffer, std::size_t size) = 0;
  // Writes as much of `data` as the terminal takes now, without blocking; returns how much it took.
  virtual std::size_t write_some(const char* data, std::size_t size) = 0;
  // Switches to the picture screen (alternate screen, cursor hidden, no line wrapping) and back.
  virtual void enter_picture() = 0;
  virtual void leave_picture() = 0;
  virtual TerminalSize size() = 0;
  // True once after each change of the terminal's size.
  virtual bool take_resized() = 0;
  // True once after the process was stopped and continued: what the terminal shows is unknown, and
  // nothing is written until the picture screen is entered again.
  virtual bool take_resumed() = 0;
  // Stops the process as Ctrl+Z in a shell does, giving the terminal back meanwhile.
  virtual void suspend() = 0;
  // True when the terminal is gone (hung up, closed): nothing can be shown any more.
  virtual bool hung_up() = 0;
  // A monotonic time in milliseconds.
  virtual std::int64_t now_ms() = 0;
};

}  // namespace glimmora::hosts::term
