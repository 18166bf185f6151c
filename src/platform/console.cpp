#include "platform/console.h"

#include <cerrno>
#include <string>

namespace glimmora::platform {

std::string_view ansi_colour(int colour) {
  // Text-mode colour numbers in CGA order: black, blue, green, cyan, red, magenta, brown, light grey,
  // then their bright forms.
  static constexpr std::string_view kCodes[16] = {"\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m",
                                                  "\x1b[0;31m", "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m",
                                                  "\x1b[0;90m", "\x1b[0;94m", "\x1b[0;92m", "\x1b[0;96m",
                                                  "\x1b[0;91m", "\x1b[0;95m", "\x1b[0;93m", "\x1b[0;97m"};
  return kCodes[colour & 15];
}

void Console::put(std::string_view text) {
  if (text.empty()) return;
  if (sink) {
    sink(text);
    return;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() && write_error_ == 0) {
    write_error_ = errno != 0 ? errno : EIO;
  }
}

void Console::flush() {
  if (sink) return;
  errno = 0;
  if ((std::fflush(out) != 0 || std::ferror(out)) && write_error_ == 0)
    write_error_ = errno != 0 ? errno : EIO;
}

void Console::write_stdout(std::string_view text) {
  if (on_text) on_text(text, -1);
  put(text);
  flush();
}

void Console::write_console(std::string_view text) {
  if (on_text) on_text(text, colour_);
  if (ansi_colours) {
    std::string coloured(ansi_colour(colour_));
    coloured.append(text).append("\x1b[0m");
    put(coloured);
  } else {
    put(text);
  }
  flush();
}

void Console::set_colour(int colour) {
  colour_ = colour & 15;
}

}  // namespace glimmora::platform
