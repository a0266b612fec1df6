// UTF-8 and UTF-16 conversions for the wide-character system calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zn::platform {

// Invalid UTF-8 becomes U+FFFD; c_str() of the result is the NUL-terminated buffer.
std::wstring to_wide(std::string_view utf8);
// None when the text is not valid UTF-16 (a lone surrogate).
std::optional<std::string> from_wide(std::wstring_view utf16);
// An unpaired surrogate becomes U+FFFD.
std::string from_wide_lossy(std::wstring_view utf16);

}  // namespace zn::platform
