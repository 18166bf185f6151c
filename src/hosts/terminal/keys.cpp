#include "hosts/terminal/keys.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace glimmora::hosts::term {
namespace {

using platform::PcKey;
using platform::PcKeyName;

constexpr std::uint8_t kEsc = 0x1B;

PcKey named(PcKeyName name) {
  return PcKey{.name = name};
}

PcKey function_key(int n) {
  return named(static_cast<PcKeyName>(static_cast<int>(PcKeyName::F1) + n - 1));
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
PcKey with_modifiers(PcKey pressed, int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  pressed.shift = pressed.shift || (bits & 1) != 0;
  pressed.alt = pressed.alt || (bits & 2) != 0;
  pressed.ctrl = pressed.ctrl || (bits & 4) != 0;
  return pressed;
}

// The key that sends an ASCII byte by itself.
PcKey byte_key(std::uint8_t byte) {
  switch (byte) {
    case '\t':
      return named(PcKeyName::Tab);
    case '\r':
      return named(PcKeyName::Enter);
    case 0x7F:  // the Backspace key of most terminals
      return named(PcKeyName::Backspace);
    default:
      break;
  }
  if (byte >= 1 && byte <= 26) return PcKey{.character = U'a' + byte - 1u, .ctrl = true};
  // Ctrl with '@' (or Space), '[', '\\', ']', '^' and '_'.
  if (byte < 0x20) return PcKey{.character = byte | 0x40u, .ctrl = true};
  return PcKey{.character = byte};
}

// A key reported by its code point (the kitty keyboard protocol, xterm's modifyOtherKeys).
std::optional<PcKey> code_point_key(int code_point) {
  switch (code_point) {
    case 0x1B:
      return named(PcKeyName::Escape);
    case 0x7F:
      return named(PcKeyName::Backspace);
    default:
      break;
  }
  if (code_point <= 0 || code_point > 0x10FFFF) return std::nullopt;
  if (code_point < 0x20) return byte_key(static_cast<std::uint8_t>(code_point));
  return PcKey{.character = static_cast<char32_t>(code_point)};
}

// A key press as the console key read returns it. Ctrl+C and Ctrl+Z are the terminal's own.
void key(const PcKey& pressed, std::vector<KeyEvent>& out) {
  const platform::KeyCodes codes = platform::console_codes(pressed);
  if (codes.empty()) return;
  KeyEvent::Kind kind = KeyEvent::Kind::Key;
  if (codes == platform::KeyCodes::character(0x03)) kind = KeyEvent::Kind::Interrupt;
  if (codes == platform::KeyCodes::character(0x1A)) kind = KeyEvent::Kind::Suspend;
  out.push_back({kind, codes});
}

// The numeric parameters of a sequence ("1;5", "27;5;99"); sub-parameters after ':' are ignored.
std::array<int, 3> numbers(const std::string& params) {
  std::array<int, 3> n{0, 0, 0};
  std::size_t field = 0;
  const char* p = params.data();
  const char* end = p + params.size();
  while (p < end && field < n.size()) {
    int value = 0;
    const auto result = std::from_chars(p, end, value);
    if (result.ec == std::errc()) n[field] = value;
    p = result.ptr;
    while (p < end && *p != ';') ++p;  // skip sub-parameters
    if (p < end) ++p;
    ++field;
  }
  return n;
}

std::optional<PcKeyName> navigation_final(std::uint8_t c) {
  switch (c) {
    case 'A':
      return PcKeyName::Up;
    case 'B':
      return PcKeyName::Down;
    case 'C':
      return PcKeyName::Right;
    case 'D':
      return PcKeyName::Left;
    case 'H':
      return PcKeyName::Home;
    case 'F':
      return PcKeyName::End;
    default:
      return std::nullopt;
  }
}

// The keys of "ESC [ n ~".
std::optional<PcKey> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return named(PcKeyName::Home);
    case 2:
      return named(PcKeyName::Insert);
    case 3:
      return named(PcKeyName::Delete);
    case 4:
    case 8:
      return named(PcKeyName::End);
    case 5:
      return named(PcKeyName::PageUp);
    case 6:
      return named(PcKeyName::PageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(n - 11);
    case 23:
    case 24:
      return function_key(n - 12);
    default:
      return std::nullopt;
  }
}

constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace

void KeyDecoder::feed(const std::uint8_t* data, std::size_t size, std::int64_t now_ms,
                      std::vector<KeyEvent>& out) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    switch (state_) {
      case State::Ground:
        ground(byte, out);
        break;
      case State::Escape:
        after_escape(byte, out);
        break;
      case State::Csi:
        csi(byte, out);
        break;
      case State::Ss3:
        ss3(byte, out);
        break;
      case State::LinuxFunction:
        // ESC [ [ A..E: F1..F5 of the Linux console.
        state_ = State::Ground;
        if (byte >= 'A' && byte <= 'E') key(function_key(byte - 'A' + 1), out);
        break;
      case State::MouseBytes:
        if (--remaining_ == 0) state_ = State::Ground;
        break;
      case State::Utf8:
        if ((byte & 0xC0) == 0x80) {
          utf8(byte, out);
        } else {
          utf8_.reset();
          state_ = State::Ground;  // a broken character: the new byte starts afresh
          ground(byte, out);
        }
        break;
      case State::Paste:
        paste(byte);
        break;
    }
  }
  since_ms_ = now_ms;
}

void KeyDecoder::tick(std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (state_ == State::Ground) return;
  const std::int64_t waited = now_ms - since_ms_;
  if (state_ == State::Paste) {
    if (waited >= kPasteTimeoutMs) state_ = State::Ground;
    return;
  }
  if (waited < kEscapeTimeoutMs) return;
  if (state_ == State::Escape) key(named(PcKeyName::Escape), out);
  utf8_.reset();
  state_ = State::Ground;  // an unfinished sequence is dropped
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte < 0x80) {
    key(byte_key(byte), out);
  } else {
    utf8(byte, out);  // a character beyond ASCII
  }
}

void KeyDecoder::utf8(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (const auto c = utf8_.feed(byte)) key(PcKey{.character = *c}, out);
  state_ = utf8_.pending() ? State::Utf8 : State::Ground;
}

void KeyDecoder::after_escape(std::uint8_t byte, std::vector<KeyEvent>& out) {
  params_.clear();
  intermediates_ = false;
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (byte == kEsc) {
    key(named(PcKeyName::Escape), out);  // Escape pressed twice: the first one stands alone
  } else if (byte >= 0x20 && byte < 0x7F) {
    // Alt (Meta) with a key: the terminal sends ESC and the character.
    state_ = State::Ground;
    key(PcKey{.character = byte, .alt = true}, out);
  } else {
    state_ = State::Ground;
    ground(byte, out);  // Alt with a control key, or with a non-ASCII character: the key alone
  }
}

void KeyDecoder::csi(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == '[' && params_.empty() && !intermediates_) {
    state_ = State::LinuxFunction;
  } else if (byte >= 0x30 && byte <= 0x3F) {
    if (params_.size() < 32) params_.push_back(static_cast<char>(byte));
  } else if (byte >= 0x20 && byte <= 0x2F) {
    intermediates_ = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::Ground;
    dispatch_csi(byte, out);
  } else if (byte == kEsc) {
    state_ = State::Escape;  // the sequence was cut short; a new one begins
  } else {
    state_ = State::Ground;
    ground(byte, out);
  }
}

void KeyDecoder::dispatch_csi(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
  if (intermediates_) return;
  if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;  // private: mouse and reports
  if (final_byte == 'M' && params_.empty()) {
    // A mouse report of the old kind: three raw bytes follow.
    remaining_ = 3;
    state_ = State::MouseBytes;
    return;
  }
  const auto n = numbers(params_);
  if (const auto name = navigation_final(final_byte)) {
    key(with_modifiers(named(*name), n[1]), out);
    return;
  }
  switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      key(with_modifiers(function_key(final_byte - 'P' + 1), n[1]), out);
      return;
    case 'Z':
      key(with_modifiers(PcKey{.name = PcKeyName::Tab, .shift = true}, n[1]), out);
      return;
    case 'u':
      // A key reported by its code point (fixterms / kitty).
      if (const auto pressed = code_point_key(n[0])) key(with_modifiers(*pressed, n[1]), out);
      return;
    case '~':
      break;
    default:
      return;  // focus events and anything else without a key
  }
  if (const auto pressed = tilde_key(n[0])) {
    key(with_modifiers(*pressed, n[1]), out);
    return;
  }
  switch (n[0]) {
    case 27:
      // xterm's modifyOtherKeys: 27;modifier;code~.
      if (const auto pressed = code_point_key(n[2])) key(with_modifiers(*pressed, n[1]), out);
      return;
    case 200:
      state_ = State::Paste;
      paste_match_ = 0;
      return;
    default:
      return;
  }
}

void KeyDecoder::ss3(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte >= '0' && byte <= '9') {
    // Some terminals put a modifier between ESC O and the final byte.
    if (params_.size() < 8) params_.push_back(static_cast<char>(byte));
    return;
  }
  if (byte == kEsc) {
    state_ = State::Escape;
    return;
  }
  state_ = State::Ground;
  if (byte < 0x20 || byte >= 0x7F) {
    ground(byte, out);
    return;
  }
  const int modifier = params_.empty() ? 0 : numbers(params_)[0];
  if (const auto name = navigation_final(byte)) {
    key(with_modifiers(named(*name), modifier), out);
  } else if (byte >= 'P' && byte <= 'S') {
    key(with_modifiers(function_key(byte - 'P' + 1), modifier), out);
  } else if (byte >= 'p' && byte <= 'y') {
    key(byte_key(static_cast<std::uint8_t>('0' + (byte - 'p'))), out);  // keypad digits
  } else {
    // The rest of the keypad in application mode.
    static constexpr std::string_view kFrom = "MjklmnoX";
    static constexpr std::string_view kTo = "\r*+,-./=";
    const auto at = kFrom.find(static_cast<char>(byte));
    if (at != std::string_view::npos) key(byte_key(static_cast<std::uint8_t>(kTo[at])), out);
  }
}

void KeyDecoder::paste(std::uint8_t byte) {
  // Pasted text is not typed keys: everything up to the end marker is dropped.
  if (byte == static_cast<std::uint8_t>(kPasteEnd[paste_match_])) {
    if (++paste_match_ == kPasteEnd.size()) state_ = State::Ground;
  } else {
    paste_match_ = byte == kEsc ? 1 : 0;
  }
}

}  // namespace glimmora::hosts::term
