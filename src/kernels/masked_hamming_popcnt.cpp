// Compiled with POPCNT: the same loop, one instruction per population count.
#include "kernels/masked_hamming_loop.hpp"

namespace zn {

HammingMinimum min_masked_hamming_popcnt(const u128* descriptors, std::size_t count, u128 pattern,
                                         u128 mask, std::int8_t polarity) {
  return detail::min_masked_hamming_loop(descriptors, count, pattern, mask, polarity);
}

}  // namespace zn
