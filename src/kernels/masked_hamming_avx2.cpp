// Compiled with AVX2: eight descriptors per step, population counts by nibble look-up and
// byte sums. A step whose errors do not beat the best so far costs one compare; the rare
// step that does is rescanned in order, so the first occurrence still wins.
#include <immintrin.h>

#include "kernels/masked_hamming_loop.hpp"

namespace zn {
namespace {

constexpr std::size_t STEP = 8;

// The masked distances of two descriptors as 64-bit byte sums, one pair per 128-bit half.
inline __m256i pair_counts(const u128* d, __m256i pattern, __m256i mask, __m256i nibbles,
                           __m256i low_nibble) {
  const __m256i bits = _mm256_and_si256(
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)), pattern), mask);
  const __m256i low = _mm256_and_si256(bits, low_nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bits, 4), low_nibble);
  const __m256i counts =
      _mm256_add_epi8(_mm256_shuffle_epi8(nibbles, low), _mm256_shuffle_epi8(nibbles, high));
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  // Both 64-bit sums of a descriptor added: its distance in each of its two 32-bit lanes 0, 2.
  return _mm256_add_epi64(sums, _mm256_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
}

}  // namespace

HammingMinimum min_masked_hamming_avx2(const u128* descriptors, std::size_t count, u128 pattern,
                                       u128 mask, std::int8_t polarity) {
  HammingMinimum best;
  const auto total = static_cast<std::uint32_t>(popcount(mask));
  const __m256i pattern2 = _mm256_set_epi64x(
      static_cast<long long>(high_half(pattern)), static_cast<long long>(low_half(pattern)),
      static_cast<long long>(high_half(pattern)), static_cast<long long>(low_half(pattern)));
  const __m256i mask2 = _mm256_set_epi64x(
      static_cast<long long>(high_half(mask)), static_cast<long long>(low_half(mask)),
      static_cast<long long>(high_half(mask)), static_cast<long long>(low_half(mask)));
  const __m256i nibbles = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1,
                                           2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i totals = _mm256_set1_epi32(static_cast<int>(total));
  __m256i best_so_far = _mm256_set1_epi32(static_cast<int>(best.distance >> 1));  // above any error
  std::size_t i = 0;
  for (; i + STEP <= count; i += STEP) {
    const u128* d = descriptors + i;
    const __m256i a = pair_counts(d, pattern2, mask2, nibbles, low_nibble);
    const __m256i b = pair_counts(d + 2, pattern2, mask2, nibbles, low_nibble);
    const __m256i c = pair_counts(d + 4, pattern2, mask2, nibbles, low_nibble);
    const __m256i e = pair_counts(d + 6, pattern2, mask2, nibbles, low_nibble);
    // Eight distances in some order; the rescan below restores it when it matters.
    const __m256i ab = _mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA);
    const __m256i ce = _mm256_blend_epi32(c, _mm256_slli_epi64(e, 32), 0xAA);
    __m256i h = _mm256_blend_epi32(ab, ce, 0xCC);
    if (polarity == -1) {
      h = _mm256_sub_epi32(totals, h);
    } else if (polarity != 1) {
      h = _mm256_min_epu32(h, _mm256_sub_epi32(totals, h));
    }
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(best_so_far, h)) != 0) [[unlikely]] {
      const HammingMinimum m = detail::min_masked_hamming_loop(d, STEP, pattern, mask, polarity);
      if (m.distance < best.distance) {
        best = {m.distance, i + m.position};
        best_so_far = _mm256_set1_epi32(static_cast<int>(best.distance));
      }
    }
  }
  if (i < count) {
    const HammingMinimum m =
        detail::min_masked_hamming_loop(descriptors + i, count - i, pattern, mask, polarity);
    if (m.distance < best.distance) best = {m.distance, i + m.position};
  }
  return best;
}

}  // namespace zn
