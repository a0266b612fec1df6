// Double to single precision as the readers of embedded data take their numbers.
#pragma once

#include <cmath>
#include <limits>

namespace zn {

// Rounds to the nearest f32; magnitudes past the f32 range become infinite instead of being
// undefined behaviour.
inline float narrow_to_f32(double value) {
  // Halfway between the largest f32 and the next power of two rounds to infinity.
  constexpr double overflow = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
  if (std::fabs(value) >= overflow) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    return value > 0 ? infinity : -infinity;
  }
  return static_cast<float>(value);
}

}  // namespace zn
