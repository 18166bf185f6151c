// X window ids as screensaver frontends write them (--window-id, XSCREENSAVER_WINDOW).
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace glimmora::run {

// Hexadecimal with 0x (or 0X), or decimal; nullopt for anything else, 0 included (no window has it).
inline std::optional<std::uint32_t> parse_window_id(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace glimmora::run
