// The smallest masked Hamming distance between a pattern and a run of descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels/u128.hpp"

namespace zn {

struct HammingMinimum {
  std::uint32_t distance = 0xFFFFFFFF;  // of an empty run
  std::uint64_t position = 0;
};

// The error of one distance h under a polarity: 1 as is, -1 inverted, anything else
// whichever is smaller.
constexpr std::uint32_t polarity_error(std::uint32_t h, std::uint32_t total, std::int8_t polarity) {
  if (polarity == 1) return h;
  if (polarity == -1) return total - h;
  return h < total - h ? h : total - h;
}

// First occurrence wins on equal distances. Uses AVX2 or POPCNT where the processor has them.
HammingMinimum min_masked_hamming(std::span<const u128> descriptors, u128 pattern, u128 mask,
                                  std::int8_t polarity);

// The twins behind it, exposed so tests can hold them against each other.
HammingMinimum min_masked_hamming_scalar(const u128* descriptors, std::size_t count, u128 pattern,
                                         u128 mask, std::int8_t polarity);
HammingMinimum min_masked_hamming_popcnt(const u128* descriptors, std::size_t count, u128 pattern,
                                         u128 mask, std::int8_t polarity);
HammingMinimum min_masked_hamming_avx2(const u128* descriptors, std::size_t count, u128 pattern,
                                       u128 mask, std::int8_t polarity);

}  // namespace zn
