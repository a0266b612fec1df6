// The loop shared by the twins; each includes it in a file compiled for its instruction set.
// Internal linkage on purpose: an inline function would be merged across those files and
// the linker could hand the POPCNT build to the scalar twin.
#pragma once

#include "kernels/masked_hamming.hpp"

namespace zn::detail {

static inline HammingMinimum min_masked_hamming_loop(const u128* descriptors, std::size_t count,
                                              u128 pattern, u128 mask, std::int8_t polarity) {
  HammingMinimum best;
  const auto total = static_cast<std::uint32_t>(popcount(mask));
  const std::uint64_t pattern_low = low_half(pattern), pattern_high = high_half(pattern);
  const std::uint64_t mask_low = low_half(mask), mask_high = high_half(mask);
  for (std::size_t i = 0; i < count; ++i) {
    const u128 d = descriptors[i];
    const auto h = static_cast<std::uint32_t>(std::popcount((low_half(d) ^ pattern_low) & mask_low) +
                                              std::popcount((high_half(d) ^ pattern_high) & mask_high));
    const std::uint32_t e = polarity_error(h, total, polarity);
    if (e < best.distance) {
      best = {e, i};
    }
  }
  return best;
}

}  // namespace zn::detail
