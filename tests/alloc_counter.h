// Counts the heap allocations made through operator new in the test program.
#pragma once

#include <cstdint>

namespace glimmora::testing {

// operator new calls since the program started.
std::uint64_t allocations();

}  // namespace glimmora::testing
