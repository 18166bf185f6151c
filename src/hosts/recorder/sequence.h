// Numbered file names for a PNG sequence: a FILE with one integer conversion, %d or %0Nd.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimmora::hosts::recorder {

struct NumberPattern {
  std::string prefix;  // everything before the number ("%%" already turned into "%")
  std::string suffix;  // everything after it
  int width = 0;       // zero-padded to this many digits (0: as many as needed)

  // The name of picture n.
  std::string name(std::uint64_t n) const;
  // True when `name` is prefix, one or more digits, suffix: a name of this sequence.
  bool matches(std::string_view name) const;
};

// nullopt when `file` has no '%'. Throws hosts::Failure (usage) for anything but exactly one %d or
// %0Nd (N from 1 to 9) in the last part of the path; "%%" stands for a '%'.
std::optional<NumberPattern> parse_number_pattern(std::string_view file);

}  // namespace glimmora::hosts::recorder
