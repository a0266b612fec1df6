// 128-bit descriptors: one bit per cell of a 16 x 8 window, stored little-endian.
#pragma once

#include <bit>
#include <cstdint>

namespace zn {

__extension__ typedef unsigned __int128 u128;

constexpr u128 make_u128(std::uint64_t high, std::uint64_t low) {
  return (static_cast<u128>(high) << 64) | low;
}
constexpr std::uint64_t low_half(u128 v) { return static_cast<std::uint64_t>(v); }
constexpr std::uint64_t high_half(u128 v) { return static_cast<std::uint64_t>(v >> 64); }
constexpr int popcount(u128 v) { return std::popcount(low_half(v)) + std::popcount(high_half(v)); }

inline constexpr u128 U128_ALL_ONES = ~static_cast<u128>(0);

}  // namespace zn
