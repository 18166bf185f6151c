#include "hosts/terminal/keys.h"

#include <array>
#include <charconv>

namespace glimmora::hosts::term {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Keys without a character, and their scan codes alone and with Shift, Ctrl or Alt held.
enum Named : std::uint8_t { Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete, F1 };

struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 10> kNavigation = {{
    {72, 72, 141, 152},  // Up
    {80, 80, 145, 160},  // Down
    {75, 75, 115, 155},  // Left
    {77, 77, 116, 157},  // Right
    {71, 71, 119, 151},  // Home
    {79, 79, 117, 159},  // End
    {73, 73, 132, 153},  // Page Up
    {81, 81, 118, 161},  // Page Down
    {82, 82, 146, 162},  // Insert
    {83, 83, 147, 163},  // Delete
}};

// F1..F12.
constexpr ScanCodes function_key(int n) {
  if (n <= 10) {
    const auto i = static_cast<std::uint8_t>(n - 1);
    return {static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i),
            static_cast<std::uint8_t>(94 + i), static_cast<std::uint8_t>(104 + i)};
  }
  const auto i = static_cast<std::uint8_t>(n - 11);
  return {static_cast<std::uint8_t>(133 + i), static_cast<std::uint8_t>(135 + i),
          static_cast<std::uint8_t>(137 + i), static_cast<std::uint8_t>(139 + i)};
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
std::uint8_t with_modifier(const ScanCodes& codes, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) return codes.ctrl;
  if (bits & 2) return codes.alt;
  if (bits & 1) return codes.shift;
  return codes.plain;
}

void extended(std::uint8_t scan_code, std::vector<KeyEvent>& out) {
  out.push_back({KeyEvent::Kind::Extended, scan_code});
}

// A character as the console key read returns it.
void character(std::uint8_t code, std::vector<KeyEvent>& out) {
  switch (code) {
    case 0x00:  // Ctrl+Space, Ctrl+@
      extended(3, out);
      return;
    case 0x03:
      out.push_back({KeyEvent::Kind::Interrupt, 3});
      return;
    case 0x1A:
      out.push_back({KeyEvent::Kind::Suspend, 26});
      return;
    case 0x7F:  // the Backspace key of most terminals
      out.push_back({KeyEvent::Kind::Code, 8});
      return;
    default:
      out.push_back({KeyEvent::Kind::Code, code});
  }
}

// Alt with a letter or digit: 0 and the scan code of the key, as the PC keyboard reports it.
int alt_scan_code(std::uint8_t c) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kFirst[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    const auto at = kRows[r].find(static_cast<char>(c));
    if (at != std::string_view::npos) return kFirst[r] + static_cast<int>(at);
  }
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return -1;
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

bool navigation_final(std::uint8_t c, Named& key) {
  switch (c) {
    case 'A':
      key = Up;
      return true;
    case 'B':
      key = Down;
      return true;
    case 'C':
      key = Right;
      return true;
    case 'D':
      key = Left;
      return true;
    case 'H':
      key = Home;
      return true;
    case 'F':
      key = End;
      return true;
    default:
      return false;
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
        if (byte >= 'A' && byte <= 'E') extended(function_key(byte - 'A' + 1).plain, out);
        break;
      case State::MouseBytes:
        if (--remaining_ == 0) state_ = State::Ground;
        break;
      case State::Utf8:
        if ((byte & 0xC0) == 0x80) {
          if (--remaining_ == 0) state_ = State::Ground;
        } else {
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
  if (state_ == State::Escape) character(27, out);
  state_ = State::Ground;  // an unfinished sequence is dropped
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == kEsc) {
    state_ = State::Escape;
  } else if (byte < 0x80) {
    character(byte, out);
  } else if (byte >= 0xC0 && byte <= 0xF7) {
    // A non-ASCII character has no console key code: skip all of it.
    remaining_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    state_ = State::Utf8;
  }
  // Stray continuation bytes and bytes that never occur in UTF-8 are dropped.
}

void KeyDecoder::after_escape(std::uint8_t byte, std::vector<KeyEvent>& out) {
  params_.clear();
  intermediates_ = false;
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (byte == kEsc) {
    character(27, out);  // Escape pressed twice: the first one stands alone
  } else if (byte >= 0x20 && byte < 0x7F) {
    // Alt (Meta) with a key: the terminal sends ESC and the character.
    state_ = State::Ground;
    const int code = alt_scan_code(byte);
    if (code >= 0) extended(static_cast<std::uint8_t>(code), out);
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
  Named key{};
  if (navigation_final(final_byte, key)) {
    extended(with_modifier(kNavigation[key], n[1]), out);
    return;
  }
  switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      extended(with_modifier(function_key(final_byte - 'P' + 1), n[1]), out);
      return;
    case 'Z':
      extended(scan::kShiftTab, out);
      return;
    case 'u':
      // A key reported by its code point (fixterms / kitty); Ctrl with a letter is its control code.
      if (n[0] > 0 && n[0] < 0x7F) {
        auto code = static_cast<std::uint8_t>(n[0]);
        if (n[1] > 1 && ((n[1] - 1) & 4) && ((code | 0x20) >= 'a' && (code | 0x20) <= 'z')) {
          code = static_cast<std::uint8_t>(code & 0x1F);
        }
        character(code, out);
      }
      return;
    case '~':
      break;
    default:
      return;  // focus events and anything else without a key
  }
  switch (n[0]) {
    case 1:
    case 7:
      extended(with_modifier(kNavigation[Home], n[1]), out);
      return;
    case 2:
      extended(with_modifier(kNavigation[Insert], n[1]), out);
      return;
    case 3:
      extended(with_modifier(kNavigation[Delete], n[1]), out);
      return;
    case 4:
    case 8:
      extended(with_modifier(kNavigation[End], n[1]), out);
      return;
    case 5:
      extended(with_modifier(kNavigation[PageUp], n[1]), out);
      return;
    case 6:
      extended(with_modifier(kNavigation[PageDown], n[1]), out);
      return;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      extended(with_modifier(function_key(n[0] - 10), n[1]), out);
      return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      extended(with_modifier(function_key(n[0] - 11), n[1]), out);
      return;
    case 23:
    case 24:
      extended(with_modifier(function_key(n[0] - 12), n[1]), out);
      return;
    case 27:
      // xterm's modifyOtherKeys: 27;modifier;code~.
      if (n[2] > 0 && n[2] < 0x7F) character(static_cast<std::uint8_t>(n[2]), out);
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
  Named key{};
  if (navigation_final(byte, key)) {
    extended(with_modifier(kNavigation[key], modifier), out);
  } else if (byte >= 'P' && byte <= 'S') {
    extended(with_modifier(function_key(byte - 'P' + 1), modifier), out);
  } else if (byte >= 'p' && byte <= 'y') {
    character(static_cast<std::uint8_t>('0' + (byte - 'p')), out);  // keypad digits
  } else {
    // The rest of the keypad in application mode.
    static constexpr std::string_view kFrom = "MjklmnoX";
    static constexpr std::string_view kTo = "\r*+,-./=";
    const auto at = kFrom.find(static_cast<char>(byte));
    if (at != std::string_view::npos) character(static_cast<std::uint8_t>(kTo[at]), out);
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
