/*
 * Chooses an implementation of the masked Hamming search on each call, from the processor's
 * features, and passes the arguments through unchanged. The tests run from the most demanding to
 * the least: a processor with AVX2 and POPCNT would also satisfy the POPCNT test, so swapping them
 * would leave the AVX2 path unreachable.
 */
#include "kernels/masked_hamming.hpp"

#include "kernels/masked_hamming_loop.hpp"
#include "platform/cpu.hpp"

namespace zn {

HammingMinimum min_masked_hamming_scalar(const u128* descriptors, std::size_t count, u128 pattern,
                                         u128 mask, std::int8_t polarity) {
  return detail::min_masked_hamming_loop(descriptors, count, pattern, mask, polarity);
}

HammingMinimum min_masked_hamming(std::span<const u128> descriptors, u128 pattern, u128 mask,
                                  std::int8_t polarity) {
  const platform::CpuFeatures features = platform::cpu_features();
  if (features.avx2 && features.popcnt) {
    return min_masked_hamming_avx2(descriptors.data(), descriptors.size(), pattern, mask, polarity);
  }
  if (features.popcnt) {
    return min_masked_hamming_popcnt(descriptors.data(), descriptors.size(), pattern, mask,
                                     polarity);
  }
  return min_masked_hamming_scalar(descriptors.data(), descriptors.size(), pattern, mask, polarity);
}

}  // namespace zn
