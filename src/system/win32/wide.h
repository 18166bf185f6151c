// Text at the border with Windows: the program speaks UTF-8 inside, the wide (...W) functions of
// Windows speak UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace glimmora::system::win32 {

// UTF-8 to UTF-16; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// UTF-8 into a fixed buffer of `capacity` wide characters, ended by a 0, without allocating (for what
// runs while the process ends at once). False, and an empty buffer, when it does not fit.
bool widen_into(const char* utf8, wchar_t* out, std::size_t capacity) noexcept;

// What Windows says of the error `code` (GetLastError), in UTF-8, on one line.
std::string error_text(unsigned long code);

}  // namespace glimmora::system::win32
