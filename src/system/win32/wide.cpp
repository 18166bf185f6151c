/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into UTF-8 text. Each
 * conversion calls Windows twice: with no output buffer to learn the length, then with a buffer of
 * that length to fill. The input's size is passed explicitly, so the lengths leave out a
 * terminating 0. The functions share no state.
 */
#include "system/win32/wide.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace glimmora::system::win32 {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Windows takes the size as an int; a larger one would not survive the cast below.
  if (utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  if (utf16.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

bool widen_into(const char* utf8, wchar_t* out, std::size_t capacity) noexcept {
  if (capacity == 0) return false;
  out[0] = L'\0';
  const std::size_t size = std::strlen(utf8);
  if (size == 0) return true;
  if (size > INT_MAX || capacity > INT_MAX) return false;
  const int bytes = static_cast<int>(size);
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, nullptr, 0);
  // The terminator needs a place too: with a capacity of 4, three wide characters fit and four are
  // refused. The 0 already in out[0] leaves the buffer empty then.
  if (length <= 0 || static_cast<std::size_t>(length) >= capacity) return false;
  ::MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, out, length);
  out[length] = L'\0';
  return true;
}

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Windows allocates the message and stores its address in `buffer`, hence the cast; LocalFree
  // releases it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) text = narrow(std::wstring_view(buffer, length));
  if (buffer) ::LocalFree(buffer);
  // One line: without the full stop and line end Windows puts after its messages.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  // No message for the code, or nothing left after trimming: 5 would give "error 5".
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace glimmora::system::win32
