// Comparing f32 scores as a total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
#pragma once

#include <bit>
#include <cstdint>

namespace zn {

constexpr std::int32_t total_order_key(float v) {
  const auto bits = std::bit_cast<std::int32_t>(v);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

constexpr bool total_order_greater(float a, float b) {
  return total_order_key(a) > total_order_key(b);
}

}  // namespace zn
