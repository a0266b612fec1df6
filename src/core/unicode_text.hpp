// Text conversions shared by the window titles and the recognised text.
#pragma once

#include <string>
#include <string_view>

namespace zn {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// Without leading and trailing characters of the Unicode White_Space property (which
// includes U+00A0, U+3000 and the line separators); inner white space is kept. Invalid
// UTF-8 is not white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace zn
