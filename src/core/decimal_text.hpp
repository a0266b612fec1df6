// Numbers in status texts. Both builds share this one conversion, so that a value on an
// exact binary tie (0.125) reads the same on Linux and on Windows, whatever the C library's
// printf would do.
#pragma once

#include <string>

namespace zn {

// The exact binary value of `value` with `digits` decimals (0 to 17), rounded half to even;
// "nan", "inf" and "-inf" for values that are not finite.
std::string fixed_decimal_text(double value, int digits);

}  // namespace zn
