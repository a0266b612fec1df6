// The query record of a descriptor index search, laid out as the compute shader's constant
// buffer of the same name reads it.
#pragma once

#include <cstdint>

#include "kernels/u128.hpp"

namespace zn {

struct Query {
  u128 pattern;            // offset 0
  u128 mask;               // 16: 1 bits mark the descriptor bits that count
  std::int32_t polarity;   // 32: sign-extended from the search's i8
  std::uint32_t total;     // 36: 1 bits in mask
  std::uint64_t zero = 0;  // 40
};
static_assert(sizeof(Query) == 48);
static_assert(offsetof(Query, polarity) == 32 && offsetof(Query, total) == 36);

constexpr Query make_query(u128 pattern, u128 mask, std::int8_t polarity) {
  return {pattern, mask, polarity, static_cast<std::uint32_t>(popcount(mask)), 0};
}

// A result word: (error << 24) | position within the range; an empty range answers all ones.
inline constexpr std::uint32_t EMPTY_RANGE_WORD = 0xFFFFFFFF;
inline constexpr std::uint32_t RESULT_POSITION_BITS = 24;

}  // namespace zn
