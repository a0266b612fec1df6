#include "core/unicode_text.hpp"

#include <gtest/gtest.h>

namespace zn {
namespace {

TEST(Utf16ToUtf8, ConvertsAndReplacesUnpairedSurrogates) {
  struct Case {
    const char* what;
    std::u16string in;
    std::string out;
  };
  const Case cases[] = {
      {"ASCII", u"Diablo IV", "Diablo IV"},
      {"Korean", u"디아블로 IV", "디아블로 IV"},
      {"surrogate pair", u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {"lone high surrogate inside", std::u16string{u'a', char16_t(0xD800), u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {"lone high surrogate at the end", std::u16string{u'a', char16_t(0xDBFF)}, "a\xEF\xBF\xBD"},
      {"lone low surrogate", std::u16string{char16_t(0xDC00), u'x'}, "\xEF\xBF\xBDx"},
      {"two-byte and three-byte forms", u"\u00E9\u3000", "\xC3\xA9\xE3\x80\x80"},
      // The edges of the surrogate ranges, each from both sides.
      {"U+D7FF is a character", std::u16string{char16_t(0xD7FF)}, "\xED\x9F\xBF"},
      {"U+E000 is a character", std::u16string{char16_t(0xE000)}, "\xEE\x80\x80"},
      {"lowest pair", std::u16string{char16_t(0xD800), char16_t(0xDC00)}, "\xF0\x90\x80\x80"},
      {"highest pair", std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}, "\xF4\x8F\xBF\xBF"},
      {"lone U+DFFF", std::u16string{char16_t(0xDFFF)}, "\xEF\xBF\xBD"},
      {"U+D7FF does not open a pair", std::u16string{char16_t(0xD7FF), char16_t(0xDC00)},
       "\xED\x9F\xBF\xEF\xBF\xBD"},
      {"U+DC00 does not open a pair", std::u16string{char16_t(0xDC00), char16_t(0xDC00)},
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"U+E000 does not close a pair", std::u16string{char16_t(0xDBFF), char16_t(0xE000)},
       "\xEF\xBF\xBD\xEE\x80\x80"},
      {"U+DBFF does not close a pair", std::u16string{char16_t(0xD800), char16_t(0xDBFF)},
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.out) << c.what;
}

TEST(TrimUnicodeSpace, RemovesOnlyOuterWhiteSpace) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ASCII spaces", "  Diablo IV  ", "Diablo IV"},
      {"line breaks and tabs", "\r\n\t세계지도\n\n", "세계지도"},
      {"no-break and ideographic spaces", "\u00A0\u3000세계지도\u3000\u2028", "세계지도"},
      {"inner white space kept", " a  b\u3000c ", "a  b\u3000c"},
      {"only white space", " \u00A0\n\u3000 ", ""},
      {"empty", "", ""},
      {"Korean next to the edges", "도", "도"},
      {"invalid bytes are not white space", "\xE3\x80 a \x80", "\xE3\x80 a \x80"},
      {"non-white characters sharing bytes with spaces", "\xE3\x80\x81x", "\xE3\x80\x81x"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace zn
