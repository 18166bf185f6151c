// The text console: standard output, with the 16 text colours.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace glimmora::platform {

// Standard output and the text console. Text colours become ANSI colour codes when enabled (difference D16).
// A write that fails is remembered (the first reason), for the run to report once it ends.
class Console {
 public:
  void write_stdout(std::string_view text);
  void write_console(std::string_view text);
  void set_colour(int colour);
  int colour() const { return colour_; }
  // The errno of the first write to `out` that failed, 0 while none has.
  int write_error() const { return write_error_; }

  std::FILE* out = stdout;
  // Where the text goes instead of `out`, when set: a host that holds the terminal writes it itself,
  // so that a terminal that stopped reading cannot hold the program up.
  std::function<void(std::string_view text)> sink;
  bool ansi_colours = false;
  // Told every text as it is written: its colour for console text, -1 for plain standard output.
  std::function<void(std::string_view text, int colour)> on_text;

 private:
  void put(std::string_view text);
  void flush();

  int colour_ = 7;
  int write_error_ = 0;
};

// The ANSI escape that selects one of the 16 text colours as foreground.
std::string_view ansi_colour(int colour);

}  // namespace glimmora::platform
