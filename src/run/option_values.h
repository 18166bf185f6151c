// Reading the values of long options: whole numbers in a range, seconds, sizes, one of a few words.
// Each throws Failure(kExitUsage, ...) with one message that names the option and quotes the value.
#pragma once

#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "picture/layout.h"
#include "system/failure.h"

namespace glimmora::run {

// A refusal of the command line: the message, and where to read how it goes (difference D6).
[[noreturn]] void usage_error(const std::string& message);

// A whole number from `low` to `high`, written in decimal without a sign.
template <typename T>
T parse_integer(std::string_view option, std::string_view text, T low, T high) {
  T value{};
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last || value < low || value > high) {
    usage_error("option " + std::string(option) + " takes a whole number from " + std::to_string(low) +
                " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
  }
  return value;
}

// A number of seconds above 0, at most a million.
double parse_seconds(std::string_view option, std::string_view text);

// WIDTHxHEIGHT, each within what a recording can have.
picture::Size parse_size(std::string_view option, std::string_view text);

// Picks one of a few words; the message lists them as "a, b or c".
template <typename T>
T parse_choice(std::string_view option, std::string_view text,
               std::initializer_list<std::pair<std::string_view, T>> choices) {
  std::string listed;
  std::size_t n = 0;
  for (const auto& [word, value] : choices) {
    if (word == text) return value;
    if (n > 0) listed += n + 1 == choices.size() ? " or " : ", ";
    listed += word;
    ++n;
  }
  usage_error("option " + std::string(option) + " takes " + listed + ", not '" + std::string(text) + "'");
}

}  // namespace glimmora::run
