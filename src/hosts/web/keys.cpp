#include "hosts/web/keys.h"

#include <array>
#include <optional>

namespace glimmora::hosts::web {
namespace {

using platform::PcKey;
using platform::PcKeyName;

struct Named {
  std::string_view key;
  PcKeyName name;
};
constexpr Named kNamed[] = {
    {"Escape", PcKeyName::Escape},
    {"Enter", PcKeyName::Enter},
    {"Backspace", PcKeyName::Backspace},
    {"Tab", PcKeyName::Tab},
    {"ArrowUp", PcKeyName::Up},
    {"ArrowDown", PcKeyName::Down},
    {"ArrowLeft", PcKeyName::Left},
    {"ArrowRight", PcKeyName::Right},
    {"Home", PcKeyName::Home},
    {"End", PcKeyName::End},
    {"PageUp", PcKeyName::PageUp},
    {"PageDown", PcKeyName::PageDown},
    {"Insert", PcKeyName::Insert},
    {"Delete", PcKeyName::Delete},
    {"F1", PcKeyName::F1},
    {"F2", PcKeyName::F2},
    {"F3", PcKeyName::F3},
    {"F4", PcKeyName::F4},
    {"F5", PcKeyName::F5},
    {"F6", PcKeyName::F6},
    {"F7", PcKeyName::F7},
    {"F8", PcKeyName::F8},
    {"F9", PcKeyName::F9},
    {"F10", PcKeyName::F10},
    {"F12", PcKeyName::F12},
};

// The one code point of `text`, or nothing when it is empty, longer, or not valid UTF-8.
std::optional<char32_t> single_character(std::string_view text) {
  platform::Utf8Decoder decoder;
  std::optional<char32_t> result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::optional<char32_t> c = decoder.feed(static_cast<std::uint8_t>(text[i]));
    if (c && i + 1 == text.size() && !result) return c;
    if (c) result = c;
  }
  return std::nullopt;
}

// The US keyboard's unshifted character at a KeyboardEvent.code, for Alt and Ctrl combinations,
// which go by the key's place whatever the layout types there.
std::optional<char32_t> character_at(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<char32_t>(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<char32_t>(code[5]);
  struct Place {
    std::string_view code;
    char32_t character;
  };
  static constexpr Place kPlaces[] = {
      {"Minus", '-'},     {"Equal", '='},  {"BracketLeft", '['}, {"BracketRight", ']'},
      {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},   {"Backslash", '\\'},
      {"Comma", ','},     {"Period", '.'}, {"Slash", '/'},       {"Space", ' '},
  };
  for (const Place& p : kPlaces) {
    if (p.code == code) return p.character;
  }
  return std::nullopt;
}

}  // namespace

KeyCodes translate_key(std::string_view key, std::string_view code, unsigned modifiers) {
  if (modifiers & kMeta) return {};  // the system's and the browser's shortcuts
  PcKey pc;
  pc.shift = (modifiers & kShift) != 0;
  pc.ctrl = (modifiers & kCtrl) != 0 && !(modifiers & kAltGraph);
  pc.alt = (modifiers & kAlt) != 0 && !(modifiers & kAltGraph);
  for (const Named& n : kNamed) {
    if (n.key == key) {
      pc.name = n.name;
      return platform::console_codes(pc);
    }
  }
  const std::optional<char32_t> typed = single_character(key);
  if (!typed) return {};  // modifiers alone, dead keys, keys a PC keyboard has not, F11
  pc.character = *typed;
  // With Alt the key counts by its place, whatever the layout types there (and the table wants its
  // unshifted character); with Ctrl alone by the layout's character, or by its place when the
  // layout's character has no control code.
  const std::optional<char32_t> at = character_at(code);
  if (pc.alt && at) {
    pc.character = *at;
  } else if (pc.ctrl && at) {
    const KeyCodes by_layout = platform::console_codes(pc);
    if (!by_layout.empty()) return by_layout;
    pc.character = *at;
  }
  return platform::console_codes(pc);
}

}  // namespace glimmora::hosts::web
