// Text conversions shared by the window titles and the recognised text.
#pragma once

#include <string>
#include <string_view>

namespace zn {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// The characters of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// A copy without the characters for which drop is true. Bytes that are not well-formed UTF-8
// (and characters beyond U+FFFF) are kept as they are.
std::string remove_code_points(std::string_view text, bool (*drop)(char32_t));

// Without leading and trailing characters of the Unicode White_Space property (which
// includes U+00A0, U+3000 and the line separators); inner white space is kept. Invalid
// UTF-8 is not white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace zn
