// Messages stay one line of valid text for the terminal whatever a quoted value holds: control
// characters and bytes that are not valid UTF-8 are shown as \xNN, valid text of any script is kept.
#include <gtest/gtest.h>

#include <string>

#include "system/failure.h"

namespace glimmora::system {
namespace {

TEST(Printable, ControlCharactersAndInvalidBytesAreEscapedAndValidTextIsKept) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "window 0x1 is gone", "window 0x1 is gone"},
      {"C0 and DEL", std::string("a\nb\x1b[2Jc\x7f", 9), "a\\x0ab\\x1b[2Jc\\x7f"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"two-, three- and four-byte forms", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x88",
       "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x88"},
      {"Latin-1 bytes", "caf\xe9 \xff\xfe", "caf\\xe9 \\xff\\xfe"},
      {"a stray continuation byte", "a\x80z", "a\\x80z"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a sequence cut by the end", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"a sequence cut by ASCII", "\xe2\x82z", "\\xe2\\x82z"},
      {"a C1 control (CSI)",
       "a\xc2\x9b"
       "2Jb",
       "a\\xc2\\x9b2Jb"},
      {"no-break space after the C1 range", "a\xc2\xa0z", "a\xc2\xa0z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printable(c.in), c.out);
  }
}

}  // namespace
}  // namespace glimmora::system
