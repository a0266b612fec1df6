#include "core/decimal_text.hpp"

#include <algorithm>
#include <charconv>

namespace zn {

std::string fixed_decimal_text(double value, int digits) {
  digits = std::clamp(digits, 0, 17);
  // Enough for the largest double (309 integer digits), a sign, a point and the decimals.
  char text[340];
  // to_chars with a precision is exact and correctly rounded in the standard library both
  // builds link statically, unlike the platform printf.
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  return std::string(text, end.ptr);
}

}  // namespace zn
