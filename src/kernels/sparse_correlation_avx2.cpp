// Sixteen grid columns at a time, two vectors of eight; with step 2 the even elements of
// 31 consecutive cells are picked out by shuffles.
#include <immintrin.h>

#include "kernels/sparse_correlation.hpp"

namespace zn {
namespace {

// Elements 0, 2, ..., 14 from p, never reading past p[14].
__m256 load_even(const float* p, __m256i last_lane_off) {
  const __m256 lo = _mm256_loadu_ps(p);
  const __m256 hi = _mm256_maskload_ps(p + 8, last_lane_off);
  // Within each 128-bit half: lo0 lo2 hi0 hi2 | lo4 lo6 hi4 hi6; then reorder the quarters.
  const __m256 mixed = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(mixed), _MM_SHUFFLE(3, 1, 2, 0)));
}

}  // namespace

void sparse_correlation_avx2(const float* values, std::uint64_t row_stride,
                             const SparseSample* samples, std::uint64_t sample_count,
                             std::int32_t step, std::uint64_t columns, std::uint64_t rows,
                             float* out) {
  const auto stride = static_cast<std::uint64_t>(step);
  const __m256 count = _mm256_set1_ps(static_cast<float>(sample_count));
  const __m256i last_lane_off = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t block = 0; block < columns; block += 16) {
      // A last block that would pass the end is moved back to end at the last column.
      const std::uint64_t c = block + 16 <= columns ? block : columns - 16;
      const float* base = values + stride * (r * row_stride + c);
      __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
      __m256 ss0 = _mm256_setzero_ps(), ss1 = _mm256_setzero_ps();
      __m256 sw0 = _mm256_setzero_ps(), sw1 = _mm256_setzero_ps();
      for (std::uint64_t k = 0; k < sample_count; ++k) {
        const float* p = base + samples[k].offset;
        __m256 v0, v1;
        if (stride == 1) {
          v0 = _mm256_loadu_ps(p);
          v1 = _mm256_loadu_ps(p + 8);
        } else {
          v0 = load_even(p, _mm256_set1_epi32(-1));
          v1 = load_even(p + 16, last_lane_off);
        }
        const __m256 w = _mm256_set1_ps(samples[k].weight);
        s0 = _mm256_add_ps(s0, v0);
        s1 = _mm256_add_ps(s1, v1);
        ss0 = _mm256_fmadd_ps(v0, v0, ss0);
        ss1 = _mm256_fmadd_ps(v1, v1, ss1);
        sw0 = _mm256_fmadd_ps(v0, w, sw0);
        sw1 = _mm256_fmadd_ps(v1, w, sw1);
      }
      const auto response = [&](__m256 s, __m256 ss, __m256 sw) {
        const __m256 spread = _mm256_sub_ps(ss, _mm256_div_ps(_mm256_mul_ps(s, s), count));
        return _mm256_mul_ps(sw, _mm256_rsqrt_ps(spread));
      };
      _mm256_storeu_ps(out + r * columns + c, response(s0, ss0, sw0));
      _mm256_storeu_ps(out + r * columns + c + 8, response(s1, ss1, sw1));
    }
  }
}

}  // namespace zn
