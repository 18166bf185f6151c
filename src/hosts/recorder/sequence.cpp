#include "hosts/recorder/sequence.h"

#include <algorithm>

#include "hosts/failure.h"

namespace glimmora::hosts::recorder {

namespace {

[[noreturn]] void bad_pattern(std::string_view file, const std::string& why) {
  throw hosts::Failure(hosts::kExitUsage, std::string("--record ").append(file).append(": ").append(why) +
                                              "; a numbered sequence takes one %d or %0Nd (such as %05d) in "
                                              "the file name, and %% for a percent sign");
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string NumberPattern::name(std::uint64_t n) const {
  std::string digits = std::to_string(n);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return prefix + digits + suffix;
}

bool NumberPattern::matches(std::string_view candidate) const {
  if (candidate.size() < prefix.size() + suffix.size() + 1) return false;
  if (candidate.substr(0, prefix.size()) != prefix) return false;
  if (candidate.substr(candidate.size() - suffix.size()) != suffix) return false;
  const std::string_view digits =
      candidate.substr(prefix.size(), candidate.size() - prefix.size() - suffix.size());
  for (char c : digits) {
    if (!is_digit(c)) return false;
  }
  return true;
}

std::optional<NumberPattern> parse_number_pattern(std::string_view file) {
  const auto percent = file.find('%');
  if (percent == std::string_view::npos) return std::nullopt;
  const auto slash = file.find_last_of('/');
  if (slash != std::string_view::npos && percent < slash) bad_pattern(file, "'%' in the folder part");

  NumberPattern pattern;
  bool converted = false;
  std::string* part = &pattern.prefix;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (c != '%') {
      *part += c;
      continue;
    }
    if (i + 1 < file.size() && file[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    // A conversion: %d or %0Nd.
    std::size_t j = i + 1;
    int width = 0;
    if (j < file.size() && file[j] == '0') {
      ++j;
      if (j >= file.size() || !is_digit(file[j]) || file[j] == '0') bad_pattern(file, "bad number width");
      width = file[j] - '0';
      ++j;
    }
    if (j >= file.size() || file[j] != 'd') {
      std::string what = "'";
      what.append(file.substr(i, std::min<std::size_t>(j + 1, file.size()) - i))
          .append("' is not a number conversion");
      bad_pattern(file, what);
    }
    if (converted) bad_pattern(file, "more than one number conversion");
    converted = true;
    pattern.width = width;
    part = &pattern.suffix;
    i = j;
  }
  if (!converted) return std::nullopt;  // only "%%": a plain name with a percent sign
  return pattern;
}

}  // namespace glimmora::hosts::recorder
