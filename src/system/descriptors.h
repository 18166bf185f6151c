// The three standard descriptors, made safe to rely on before anything else is opened.
#pragma once

namespace glimmora::system {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (standard input for reading and
// writing, standard output and error for writing), so that no file opened later takes the place of
// one of them and gets the banner or a message written into it. Call it first thing in main. Returns
// false when a closed one could not be opened (difference D4).
bool open_standard_descriptors() noexcept;

}  // namespace glimmora::system
