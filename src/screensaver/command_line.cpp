/*
 * Turns the words of the command line into an action and a window number, or into an error text
 * that ends with the usage. The first word gives the letter; a window number may follow in it or
 * as the second word, and words left over are refused. Nothing here asks Windows whether the
 * window exists.
 */
#include "screensaver/command_line.h"

#include <charconv>
#include <system_error>

namespace glimmora::screensaver {

namespace {

constexpr std::string_view kUsage = "use /s (full screen), /p HWND (preview in window HWND) or /c (settings)";

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

Parsed refuse(std::string message) {
  Parsed parsed;
  parsed.error = std::move(message) + "; " + std::string(kUsage);
  return parsed;
}

Parsed accept(Action action, std::uint64_t window = 0) {
  Parsed parsed;
  parsed.ok = true;
  parsed.command = Command{action, window};
  return parsed;
}

}  // namespace

// Zero doubles as the failure result, so the text "0" is refused like "12ab" or an empty one. A
// bare "0x" is too short for the prefix test, is read as decimal and stops at the x, which also
// gives 0.
std::uint64_t parse_window_handle(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && lower(text[1]) == 'x') {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, base);
  if (text.empty() || error != std::errc() || end != last) return 0;
  return value;
}

Parsed parse_command_line(std::span<const std::string> words) {
  if (words.empty()) return accept(Action::Settings);
  const std::string& word = words[0];
  if (word.size() < 2 || (word[0] != '/' && word[0] != '-')) {
    return refuse("unknown command line '" + word + "'");
  }
  const char letter = lower(word[1]);
  if (letter != 's' && letter != 'p' && letter != 'c') {
    return refuse("unknown command line '" + word + "'");
  }
  // The window: after a colon in the same word, or as the next word.
  std::string_view handle;
  bool has_handle = false;
  // Counts the words consumed: "/p 1234" uses two, "/p:1234" one, and "/s 12" also one, so the 12
  // is reported as unexpected below.
  std::size_t used = 1;
  if (word.size() > 2) {
    if (word[2] != ':' || letter == 's') return refuse("unknown command line '" + word + "'");
    // "/c:" leaves an empty handle here, which is refused below rather than taken as no window
    // given.
    handle = std::string_view(word).substr(3);
    has_handle = true;
  } else if (words.size() > 1 && letter != 's') {
    handle = words[1];
    has_handle = true;
    used = 2;
  }
  if (words.size() > used) return refuse("unexpected '" + words[used] + "' after '" + word + "'");
  std::uint64_t window = 0;
  if (has_handle) {
    window = parse_window_handle(handle);
    if (window == 0) return refuse("'" + std::string(handle) + "' is not a window handle");
  }
  switch (letter) {
    case 's':
      return accept(Action::Run);
    case 'p':
      if (!has_handle) return refuse("/p needs the window to draw into");
      return accept(Action::Preview, window);
    default:
      return accept(Action::Settings, window);
  }
}

}  // namespace glimmora::screensaver
