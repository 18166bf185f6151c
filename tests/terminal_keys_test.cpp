#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hosts/terminal/keys.h"

namespace glimmora::hosts::term {

void PrintTo(const KeyEvent& key, std::ostream* os) {
  static constexpr const char* kKinds[] = {"key", "interrupt", "suspend"};
  *os << kKinds[static_cast<int>(key.kind)];
  for (int i = 0; i < key.codes.count; ++i)
    *os << " " << static_cast<int>(key.codes.codes[static_cast<std::size_t>(i)]);
}

namespace {

using Kind = KeyEvent::Kind;

KeyEvent code(std::uint8_t c) {
  return {Kind::Key, platform::KeyCodes::character(c)};
}
KeyEvent ext(std::uint8_t c) {
  return {Kind::Key, platform::KeyCodes::extended(c)};
}

// Feeds all bytes at once, then lets time pass.
std::vector<KeyEvent> decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed(bytes, 1000, out);
  d.tick(1000 + KeyDecoder::kEscapeTimeoutMs, out);
  return out;
}

TEST(TerminalKeys, BytesAndSequencesBecomeConsoleKeyCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
  };
  const std::vector<Case> cases = {
      {"digit one", "1", {code(49)}},
      {"letters", "aZ", {code('a'), code('Z')}},
      {"enter", "\r", {code(13)}},
      {"backspace", "\x7f", {code(8)}},
      {"lone escape", "\x1b", {code(27)}},
      {"escape twice", "\x1b\x1b", {code(27), code(27)}},
      {"up (normal)", "\x1b[A", {ext(72)}},
      {"down, right, left", "\x1b[B\x1b[C\x1b[D", {ext(80), ext(77), ext(75)}},
      {"up (application)", "\x1bOA", {ext(72)}},
      {"home, end", "\x1b[H\x1b[F\x1bOH\x1b[1~\x1b[4~", {ext(71), ext(79), ext(71), ext(71), ext(79)}},
      {"insert, delete, page up, page down",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {ext(82), ext(83), ext(73), ext(81)}},
      {"F1..F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
      {"F1 (tilde)", "\x1b[11~", {ext(59)}},
      {"F5..F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {ext(63), ext(64), ext(65), ext(66), ext(67), ext(68)}},
      {"F11, F12", "\x1b[23~\x1b[24~", {ext(133), ext(134)}},
      {"F1..F5 (Linux console)", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
      {"ctrl+up, shift+F1, alt+left", "\x1b[1;5A\x1b[1;2P\x1b[1;3D", {ext(141), ext(84), ext(155)}},
      {"ctrl+F5", "\x1b[15;5~", {ext(98)}},
      {"shift+tab", "\x1b[Z", {ext(15)}},
      {"alt+x, alt+1",
       "\x1bx\x1b"
       "1",
       {ext(45), ext(120)}},
      {"keypad 1 and enter (application)", "\x1bOq\x1bOM", {code('1'), code(13)}},
      {"escape in the kitty protocol", "\x1b[27u", {code(27)}},
      {"ctrl+c", "\x03", {{Kind::Interrupt, platform::KeyCodes::character(3)}}},
      {"ctrl+z", "\x1a", {{Kind::Suspend, platform::KeyCodes::character(26)}}},
      {"ctrl+c in the kitty protocol", "\x1b[99;5u", {{Kind::Interrupt, platform::KeyCodes::character(3)}}},
      {"characters beyond ASCII as code page 437, those it lacks dropped",
       "\xc3\xa9"
       "1\xe2\x82\xac",
       {code(130), code(49)}},
      {"a broken character does not swallow the key after it",
       "\xc3\x1b[A\xe2\x82"
       "1",
       {ext(72), code(49)}},
      // Reports and sequences without a key: nothing, and in particular never Escape.
      {"SGR mouse press and release", "\x1b[<0;12;5M\x1b[<0;12;5m", {}},
      {"old mouse report", "\x1b[M \x21\x21", {}},
      {"old mouse report with an ESC-valued coordinate",
       "\x1b[M \x1b\x21"
       "1",
       {code(49)}},
      {"urxvt mouse", "\x1b[32;10;5M", {}},
      {"focus in and out", "\x1b[I\x1b[O", {}},
      {"bracketed paste", "\x1b[200~pasted \x1b text 1\x1b[201~1", {code(49)}},
      {"unknown sequence", "\x1b[99;99;99x", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
  }
}

TEST(TerminalKeys, AnEscapeIsAKeyOnlyWhenNothingFollowsInTime) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b", 0, out);
  d.tick(KeyDecoder::kEscapeTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.holding());
  // The rest of an arrow key arriving in a later read, before the time-out.
  d.feed("[A", KeyDecoder::kEscapeTimeoutMs - 1, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{ext(72)}));
  EXPECT_FALSE(d.holding());

  out.clear();
  d.feed("\x1b", 500, out);
  d.tick(500 + KeyDecoder::kEscapeTimeoutMs, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{code(27)}));
  EXPECT_FALSE(d.holding());
}

TEST(TerminalKeys, ASequenceSplitAcrossReadsIsStillOneKey) {
  const std::string bytes = "\x1b[1;5A\x1b[<35;80;24M\xe2\x96\x91\x1b[15~";
  for (std::size_t split = 1; split < bytes.size(); ++split) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    d.feed(bytes.substr(0, split), 0, out);
    d.tick(10, out);
    d.feed(bytes.substr(split), 20, out);
    d.tick(1000, out);
    EXPECT_EQ(out, (std::vector<KeyEvent>{ext(141), code(176), ext(63)})) << "split at " << split;
  }
}

TEST(TerminalKeys, AnUnfinishedSequenceIsDroppedAfterTheTimeOut) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b[1;", 0, out);
  d.tick(KeyDecoder::kEscapeTimeoutMs, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(d.holding());
  d.feed("1", 200, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{code(49)}));
}

TEST(TerminalKeys, APasteWithoutItsEndIsGivenUp) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b[200~abc", 0, out);
  d.tick(KeyDecoder::kPasteTimeoutMs - 1, out);
  EXPECT_TRUE(d.holding());
  d.tick(KeyDecoder::kPasteTimeoutMs, out);
  EXPECT_FALSE(d.holding());
  d.feed("\x1b", 2000, out);
  d.tick(2000 + KeyDecoder::kEscapeTimeoutMs, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{code(27)}));
}

}  // namespace
}  // namespace glimmora::hosts::term
