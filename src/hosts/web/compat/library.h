// Included ahead of every source of the web build. Emscripten's C++ library in the Debian package is
// older than its compiler and lacks a few C++20 facilities the program uses; they are supplied here from
// the compiler's built-ins, exactly as the newer library defines them, and only where missing.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
