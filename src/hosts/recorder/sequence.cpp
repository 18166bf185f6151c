#include "hosts/recorder/sequence.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "system/failure.h"

namespace glimmora::hosts::recorder {

namespace {

[[noreturn]] void bad_pattern(std::string_view file, const std::string& why) {
  throw system::Failure(system::kExitUsage,
                        std::string("--record ").append(file).append(": ").append(why) +
                            "; a numbered sequence takes one %d or %0Nd (such as %05d) in the file name, "
                            "and %% for a percent sign in it");
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// One '%' of the name and what follows it.
struct Percent {
  std::size_t at;
  std::size_t length;  // of the whole piece: 2 for "%%", that of the conversion, 1 for a lone '%'
  enum Kind { Escaped, Conversion, Lone } kind;
};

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
  if (!std::all_of(digits.begin(), digits.end(), is_digit)) return false;
  // Exactly the digits name() writes: padded to the width, no other leading zeros, and a number that
  // fits.
  const std::size_t least = static_cast<std::size_t>(std::max(width, 1));
  if (digits.size() < least || (digits.size() > least && digits[0] == '0')) return false;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return error == std::errc() && end == digits.data() + digits.size();
}

std::optional<NumberPattern> parse_number_pattern(std::string_view file) {
  const auto slash = file.find_last_of('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;

  std::vector<Percent> percents;
  const Percent* conversion = nullptr;
  for (std::size_t i = start; i < file.size(); ++i) {
    if (file[i] != '%') continue;
    if (i + 1 < file.size() && file[i + 1] == '%') {
      percents.push_back({i, 2, Percent::Escaped});
      ++i;
      continue;
    }
    // '%', a width, 'd': a number, whether or not one this can write.
    std::size_t j = i + 1;
    while (j < file.size() && is_digit(file[j])) ++j;
    if (j < file.size() && file[j] == 'd') {
      percents.push_back({i, j + 1 - i, Percent::Conversion});
      i = j;
    } else {
      percents.push_back({i, 1, Percent::Lone});
    }
  }
  for (const Percent& p : percents) {
    if (p.kind != Percent::Conversion) continue;
    const std::string_view text = file.substr(p.at, p.length);
    const bool supported = text == "%d" || (text.size() == 4 && text[1] == '0' && text[2] >= '1' &&
                                            text[2] <= '9' && text[3] == 'd');
    if (!supported) bad_pattern(file, "'" + std::string(text) + "' is not supported");
    if (conversion) bad_pattern(file, "more than one number conversion");
    conversion = &p;
  }
  if (!conversion) return std::nullopt;  // a plain name, taken as written

  NumberPattern pattern;
  pattern.prefix = std::string(file.substr(0, start));
  pattern.width = conversion->length == 4 ? file[conversion->at + 2] - '0' : 0;
  std::string* part = &pattern.prefix;
  std::size_t next = 0;  // the next '%' piece
  for (std::size_t i = start; i < file.size();) {
    if (next < percents.size() && percents[next].at == i) {
      const Percent& p = percents[next++];
      switch (p.kind) {
        case Percent::Escaped:
          *part += '%';
          break;
        case Percent::Conversion:
          part = &pattern.suffix;
          break;
        case Percent::Lone:
          bad_pattern(file, "a percent sign in a numbered name is written %%");
      }
      i += p.length;
      continue;
    }
    *part += file[i++];
  }
  return pattern;
}

}  // namespace glimmora::hosts::recorder
