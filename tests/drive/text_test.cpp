// How the driver writes texts: control bytes, DEL, C1 controls and every byte outside
// well-formed UTF-8 as \xHH.
#include <gtest/gtest.h>

#include "app/drive/text.h"

namespace {

// Escaping works byte by byte, so each byte of a refused sequence gets its own \xHH. A backslash
// is not doubled, which means an escape in the output looks the same as those four characters
// typed in the input. C1 controls are well-formed UTF-8 and are escaped all the same: C2 9F is
// written out, C2 A0 stands.
TEST(EscapeText, TableOfBytes) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Inputs holding a zero byte are built with an explicit length, or they would end there. After a
  // bad lead byte reading resumes at the very next byte, so in C3 C3 A9 only the first is escaped
  // and the character behind it survives.
  const Case cases[] = {
      {"empty", "", ""},
      {"plain ASCII with blanks", " CorVane v1.1 ", " CorVane v1.1 "},
      {"backslash stands as it is", "C:\\DOS\\X.TXT", "C:\\DOS\\X.TXT"},
      {"CR LF", "a\r\nb", "a\\x0D\\x0Ab"},
      {"tab and other control bytes", std::string("\t\x01\x1F", 3), "\\x09\\x01\\x1F"},
      {"zero byte in the middle", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"two-byte character", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"C1 control U+0080, lowest", "\xC2\x80", "\\xC2\\x80"},
      {"C1 control U+009B, the terminal's CSI", "a\xC2\x9B" "2J", "a\\xC2\\x9B" "2J"},
      {"C1 control U+009F, highest", "\xC2\x9F", "\\xC2\\x9F"},
      {"U+00A0 after the C1 controls stands", "\xC2\xA0", "\xC2\xA0"},
      {"three-byte character", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"four-byte character, highest", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"four-byte character, lowest", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {"Latin-1 byte", "caf\xE9.txt", "caf\\xE9.txt"},
      {"lone continuation byte", "\x80", "\\x80"},
      {"overlong two-byte slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"overlong C1", "\xC1\xBF", "\\xC1\\xBF"},
      {"overlong three-byte", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"overlong four-byte", "\xF0\x80\x80\xAF", "\\xF0\\x80\\x80\\xAF"},
      {"surrogate D800", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"surrogate DFFF", "\xED\xBF\xBF", "\\xED\\xBF\\xBF"},
      {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"F5 lead byte", "\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
      {"FF byte", "\xFF", "\\xFF"},
      {"truncated sequence at the end", "a\xE2\x82", "a\\xE2\\x82"},
      {"truncated sequence before ASCII", "\xE2\x82" "b", "\\xE2\\x82b"},
      {"lead byte then a valid character", "\xC3\xC3\xA9", "\\xC3\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(drive::escape_text(c.in), c.out) << c.name;
}

// The views are given their length because one built from a plain literal would already stop at
// the zero and prove nothing. Text without a zero comes back whole, and a leading zero leaves
// nothing.
TEST(EscapeText, ClipboardEndsAtItsFirstZeroByte) {
  EXPECT_EQ(drive::up_to_zero(std::string_view("ab\0cd", 5)), "ab");
  EXPECT_EQ(drive::up_to_zero(std::string_view("abc")), "abc");
  EXPECT_EQ(drive::up_to_zero(std::string_view("\0x", 2)), "");
}

}  // namespace
