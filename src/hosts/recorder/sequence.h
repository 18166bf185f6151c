// Numbered file names for a PNG sequence: a FILE whose last part holds one integer conversion, %d or
// %0Nd.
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
  // True when `name` is one this pattern makes: name(n) for some n. "shot-0012.png" is one of
  // "shot-%04d.png", "shot-12.png" and "shot-00012.png" are not.
  bool matches(std::string_view name) const;
};

// Reads FILE. Only its last part can hold a number conversion; the folder part is taken as written.
// - No number conversion ('%', digits, 'd') in the last part: nullopt, the name is taken as written
//   ("100%.gif", "a%%b.png", "50% done.png" and "x%s.png" are plain names).
// - One %d or %0Nd (N from 1 to 9): a numbered sequence, in whose name "%%" stands for a percent sign
//   and a '%' is allowed nowhere else.
// - Another width (%5d, %012d ...), or more than one conversion: throws system::Failure (usage), as a
//   sequence that was meant but cannot be made.
std::optional<NumberPattern> parse_number_pattern(std::string_view file);

}  // namespace glimmora::hosts::recorder
