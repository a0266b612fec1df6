/*
 * Computes the masked correlation score in single precision, eight columns at a time. Two sets of
 * six running sums are filled over the sampled rows, then merged, reduced to scalars and widened
 * to double for the coverage test, the variances and the final quotient. The sums are thus rounded
 * as floats, and only the closing arithmetic has double precision.
 */
#include <immintrin.h>

#include <cmath>
#include <limits>

#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

// Folds eight lanes to four, two and then one by adding the upper half onto the lower.
float lane_sum(__m256 v) {
  const __m128 half = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  const __m128 quarter = _mm_add_ps(half, _mm_movehl_ps(half, half));
  return _mm_cvtss_f32(_mm_add_ss(quarter, _mm_movehdup_ps(quarter)));
}

// The mask is applied to the patch only, since masked search values are already 0. wbwb adds (w *
// b) squared, which equals the w * b * b of the exact score only while weights are 0 or 1.
struct Sums {
  __m256 w = _mm256_setzero_ps();
  __m256 a = _mm256_setzero_ps();
  __m256 aa = _mm256_setzero_ps();
  __m256 wb = _mm256_setzero_ps();
  __m256 wbwb = _mm256_setzero_ps();
  __m256 ab = _mm256_setzero_ps();

  void add(__m256 weight, __m256 value, __m256 patch) {
    const __m256 weighted_patch = _mm256_mul_ps(weight, patch);
    w = _mm256_add_ps(w, weight);
    a = _mm256_add_ps(a, value);
    aa = _mm256_fmadd_ps(value, value, aa);
    wb = _mm256_add_ps(wb, weighted_patch);
    wbwb = _mm256_fmadd_ps(weighted_patch, weighted_patch, wbwb);
    ab = _mm256_fmadd_ps(value, patch, ab);
  }
};

}  // namespace

float masked_correlation_avx2(const float* search_values, const float* search_weights,
                              const float* patch_values, std::uint64_t search_row,
                              std::uint64_t patch_row, std::uint64_t width, std::uint64_t height,
                              std::uint64_t row_step, float min_coverage) {
  constexpr float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();
  // Width 29 gives full = 24 and tail = 5: columns 0 to 15 go through the paired loop, 16 to 23
  // through the single step and 24 to 28 through the masked load, whose first five lanes are
  // enabled.
  const std::uint64_t full = width / 8 * 8;
  const std::uint64_t tail = width - full;
  const __m256i tail_mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(tail)),
                                               _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  // Two interleaved sets of sums keep two dependency chains in flight.
  Sums even, odd;
  for (std::uint64_t row = row_step / 2; row < height; row += row_step) {
    const float* a_row = search_values + row * search_row;
    const float* w_row = search_weights + row * search_row;
    const float* b_row = patch_values + row * patch_row;
    std::uint64_t col = 0;
    for (; col + 16 <= full; col += 16) {
      even.add(_mm256_loadu_ps(w_row + col), _mm256_loadu_ps(a_row + col),
               _mm256_loadu_ps(b_row + col));
      odd.add(_mm256_loadu_ps(w_row + col + 8), _mm256_loadu_ps(a_row + col + 8),
              _mm256_loadu_ps(b_row + col + 8));
    }
    if (col < full) {
      even.add(_mm256_loadu_ps(w_row + col), _mm256_loadu_ps(a_row + col),
               _mm256_loadu_ps(b_row + col));
    }
    // The masked load reads only the enabled lanes, so nothing past the row's overlap is touched;
    // the zeros in the other lanes add nothing to any sum.
    if (tail != 0) {
      odd.add(_mm256_maskload_ps(w_row + full, tail_mask),
              _mm256_maskload_ps(a_row + full, tail_mask),
              _mm256_maskload_ps(b_row + full, tail_mask));
    }
  }
  const auto total = [](__m256 x, __m256 y) {
    return static_cast<double>(lane_sum(_mm256_add_ps(x, y)));
  };
  const double sw = total(even.w, odd.w);
  const double sa = total(even.a, odd.a);
  const double saa = total(even.aa, odd.aa);
  const double swb = total(even.wb, odd.wb);
  const double sw2b2 = total(even.wbwb, odd.wbwb);
  const double sab = total(even.ab, odd.ab);
  // Only one row in row_step was summed, so the weight is scaled up to estimate the full overlap:
  // a sum of 300 at row_step 2 counts as 600.
  if (static_cast<double>(min_coverage) > static_cast<double>(row_step) * sw) return QUIET_NAN;
  // Both variances and the covariance below carry the same factor sw * sw, which cancels in the
  // quotient, so no division by sw is needed. A zero sw makes var_a zero or negative and ends in
  // NaN.
  const double var_a = saa * sw - sa * sa;
  const double var_b = sw2b2 * sw - swb * swb;
  if (var_a <= 1e-9 || var_b <= 1e-9) return QUIET_NAN;
  return static_cast<float>((sab * sw - swb * sa) / std::sqrt(var_a * var_b));
}

}  // namespace zn
