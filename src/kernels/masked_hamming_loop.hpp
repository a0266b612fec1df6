// The loop shared by the twins; each includes it in a file compiled for its instruction set.
// Internal linkage on purpose: an inline function would be merged across those files and
// the linker could hand the POPCNT build to the scalar twin.
#pragma once

#include "kernels/masked_hamming.hpp"

namespace zn::detail {

// The polarity is fixed per instantiation. A new minimum is rare once the search is under
// way, so the well-predicted branch is cheaper than a branch-free update, whose dependency
// chain through the running minimum would set the pace.
template <int Polarity>
static inline HammingMinimum masked_hamming_scan(const u128* descriptors, std::size_t count,
                                                 u128 pattern, u128 mask) {
  const auto total = static_cast<std::uint32_t>(popcount(mask));
  const std::uint64_t pattern_low = low_half(pattern), pattern_high = high_half(pattern);
  const std::uint64_t mask_low = low_half(mask), mask_high = high_half(mask);
  HammingMinimum best;
  for (std::size_t i = 0; i < count; ++i) {
    const u128 d = descriptors[i];
    const auto h =
        static_cast<std::uint32_t>(std::popcount((low_half(d) ^ pattern_low) & mask_low) +
                                   std::popcount((high_half(d) ^ pattern_high) & mask_high));
    std::uint32_t e = h;
    if constexpr (Polarity == -1) e = total - h;
    if constexpr (Polarity == 0) e = h < total - h ? h : total - h;
    if (e < best.distance) [[unlikely]] {
      best = {e, i};
    }
  }
  return best;
}

static inline HammingMinimum min_masked_hamming_loop(const u128* descriptors, std::size_t count,
                                                     u128 pattern, u128 mask,
                                                     std::int8_t polarity) {
  if (polarity == 1) return masked_hamming_scan<1>(descriptors, count, pattern, mask);
  if (polarity == -1) return masked_hamming_scan<-1>(descriptors, count, pattern, mask);
  return masked_hamming_scan<0>(descriptors, count, pattern, mask);
}

}  // namespace zn::detail
