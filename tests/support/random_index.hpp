// A random descriptor index with ranges of awkward sizes, and the processor's answer to a
// query over it, for holding the graphics search against.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/terrain_query.hpp"
#include "kernels/masked_hamming.hpp"

namespace zn::testing {

struct RandomIndex {
  std::vector<u128> descriptors;
  std::vector<std::uint64_t> gpu_ranges;  // start in the low half, count in the high half
};

inline RandomIndex make_random_index(std::mt19937_64& rng) {
  const std::uint32_t counts[] = {0, 1, 5, 127, 128, 129, 300, 1000, 0, 2049, 64, 13843};
  RandomIndex index;
  const u128 base = make_u128(rng(), rng());
  for (const std::uint32_t count : counts) {
    const auto start = static_cast<std::uint32_t>(index.descriptors.size());
    index.gpu_ranges.push_back(std::uint64_t{start} | (std::uint64_t{count} << 32));
    for (std::uint32_t i = 0; i < count; ++i) {
      // Descriptors near a common base make small distances and ties likely.
      index.descriptors.push_back(
          base ^ (make_u128(rng(), rng()) & make_u128(rng(), rng()) & make_u128(rng(), rng())));
    }
  }
  return index;
}

inline std::vector<std::uint32_t> cpu_range_words(const RandomIndex& index, const Query& query) {
  std::vector<std::uint32_t> words;
  for (const std::uint64_t range : index.gpu_ranges) {
    const auto start = static_cast<std::uint32_t>(range);
    const auto count = static_cast<std::uint32_t>(range >> 32);
    const HammingMinimum m =
        min_masked_hamming(std::span(index.descriptors).subspan(start, count), query.pattern,
                           query.mask, static_cast<std::int8_t>(query.polarity));
    words.push_back(count == 0 ? EMPTY_RANGE_WORD
                               : (m.distance << 24) | static_cast<std::uint32_t>(m.position));
  }
  return words;
}

}  // namespace zn::testing
