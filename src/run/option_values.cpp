/*
 * Turns option text into seconds or a size, sending each refusal through usage_error, which
 * throws, so parsing continues only with accepted values.
 */
#include "run/option_values.h"

#include <cmath>
#include <cstdlib>

namespace glimmora::run {

void usage_error(const std::string& message) {
  throw system::Failure(system::kExitUsage, system::printable(message) + " (see 'glimmora --help')");
}

double parse_seconds(std::string_view option, std::string_view text) {
  // strtod needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The end check refuses "5s"; isfinite refuses "nan", which would slip past both comparisons.
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value <= 0 ||
      value > 1e6) {
    usage_error("option " + std::string(option) + " takes a number of seconds above 0, not '" + copy + "'");
  }
  return value;
}

picture::Size parse_size(std::string_view option, std::string_view text) {
  const auto x = text.find_first_of("xX");
  if (x == std::string_view::npos) {
    usage_error("option " + std::string(option) + " takes WIDTHxHEIGHT, such as 1280x960, not '" +
                std::string(text) + "'");
  }
  picture::Size s;
  s.width = parse_integer<int>(option, text.substr(0, x), 16, 7680);
  // A second x stays in this part, so "640x480x2" fails here on "480x2".
  s.height = parse_integer<int>(option, text.substr(x + 1), 16, 4320);
  return s;
}

}  // namespace glimmora::run
