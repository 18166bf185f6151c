// How the terminal is given the picture's colours: --colors on the command line, and what the terminal
// host draws with once it has chosen.
#pragma once

#include <cstdint>

namespace glimmora::hosts::term {

enum class ColourMode : std::uint8_t {
  Auto,        // 24-bit colour where COLORTERM says the terminal has it, the 256-colour palette otherwise
  TrueColour,  // 24-bit colour codes
  Palette256,  // the 256-colour palette's cube and grey ramp
};

}  // namespace glimmora::hosts::term
