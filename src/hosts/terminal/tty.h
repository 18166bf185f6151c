// The real terminal: takes it over for one run and gives it back exactly as it was, on every way out.
//
// While a Tty lives, the terminal is in raw mode without echo (output processing stays as it was, so
// the program's console lines still end where they should), SIGWINCH marks the size as changed, SIGTSTP gives
// the terminal back and stops the process group (as the terminal's own Ctrl+Z would) and SIGCONT takes the
// terminal again. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and exit() restore the terminal too: the
// terminal's modes as they were, the main screen, the cursor shown, colours reset. The signals that end a run
// are the run's signal guard's (platform/signals.h): give_back_now() is its last word.
//
// Nothing written to the terminal ever blocks: the picture goes out only as far as the terminal takes it
// at once; leaving the picture screen drops what the terminal has not taken of the picture when there is
// no room for the way back; and the screen changes and the console's text wait for a terminal that stopped
// reading (a frozen network link) for a second at most, and after that not at all.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "hosts/terminal/link.h"

namespace glimmora::hosts::term {

class Tty final : public Link {
 public:
  // Takes over the terminal that `output_fd` writes to, reading keys from `input_fd` (or from the
  // controlling terminal when `input_fd` is not a terminal). Throws system::Failure when `output_fd` is
  // not a terminal. Only one Tty may live at a time.
  Tty(int input_fd, int output_fd);
  ~Tty() override;
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  std::size_t read_input(std::uint8_t* buffer, std::size_t size) override;
  std::size_t write_some(const char* data, std::size_t size) override;
  void enter_picture() override;
  void leave_picture() override;
  TerminalSize size() override;
  bool take_resized() override;
  bool take_resumed() override;
  bool hung_up() override;
  void suspend() override;
  std::int64_t now_ms() override;

  // Writes the console's text (the banner, the exit message) in the terminal's own screen, waiting for
  // the terminal a bounded time. False when it was not all taken.
  bool write_text(std::string_view text);

  // Gives the terminal back now (also done by the destructor).
  void restore();
  // Gives the terminal back from a signal handler, when the process must end at once.
  // Async-signal-safe.
  static void give_back_now();

  // The bytes that enter and leave the picture screen.
  static const char* enter_sequence();
  static const char* leave_sequence();

 private:
  int input_fd_ = -1;
  bool own_input_fd_ = false;
  int output_fd_ = -1;       // blocking, shared with the shell: only its size and settings are used
  int nonblocking_fd_ = -1;  // the same terminal opened again, without blocking, for everything written
  bool restored_ = false;
};

}  // namespace glimmora::hosts::term
