// Float helpers shared by every subsystem: saturating conversion to integers and
// NaN-ignoring min/max.
#pragma once

#include <concepts>
#include <limits>

namespace zn {

// Saturating float-to-integer conversion: NaN becomes 0, values below the type's range its
// minimum (0 for unsigned types), values at or past the top its maximum; everything else
// is truncated toward zero.
template <std::integral T, std::floating_point F>
constexpr T saturating_cast(F value) {
  if (value != value) return 0;
  // 2^digits is exact in any float type, unlike the integer maximum itself.
  F upper = 1;
  for (int i = 0; i < std::numeric_limits<T>::digits; ++i) upper *= 2;
  if (value >= upper) return std::numeric_limits<T>::max();
  if constexpr (std::is_signed_v<T>) {
    if (value <= -upper) return std::numeric_limits<T>::min();
  } else {
    if (value <= 0) return 0;
  }
  return static_cast<T>(value);
}

// The larger of two values; a NaN is ignored unless both are NaN.
template <std::floating_point F>
constexpr F max_ignore_nan(F a, F b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? b : a;
}

// The smaller of two values; a NaN is ignored unless both are NaN.
template <std::floating_point F>
constexpr F min_ignore_nan(F a, F b) {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}

}  // namespace zn
