// The three standard descriptors, made safe to rely on before anything else is opened.
#pragma once

#include <cstdio>

namespace glimmora::system {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (standard input for reading and
// writing, standard output and error for writing), so that no file opened later takes the place of
// one of them and gets the banner or a message written into it. Call it first thing in main. Returns
// false when a closed one could not be opened (difference D4).
bool open_standard_descriptors() noexcept;

// True when `out` is a terminal, which shows the ANSI colour codes written to it. On Windows: a
// console, whose handling of those codes is switched on here (and back off when the program ends)
// where it was off; never under Wine, whose console shows the codes as text.
bool shows_colours(std::FILE* out) noexcept;

}  // namespace glimmora::system
