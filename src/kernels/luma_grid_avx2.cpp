// Eight cells of a row at a time: per-lane column spans, the sampled pixels gathered row
// by row. Plain multiplies and adds in the scalar order keep it bit-identical.
#include <immintrin.h>

#include "kernels/luma_grid.hpp"

namespace zn {

// The column spans of eight cells are worked out once per group and reused for each grid row; the
// samples are then gathered with one lane per cell. At least 8 columns are needed because columns
// - 8 would otherwise wrap. The 32768 limit keeps pixel indices in a signed 32-bit lane: the
// largest is 32767 * 32768 + 32767 = 1073741823.
void luma_grid_avx2(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                    std::size_t columns, std::size_t rows, float* values, float* weights) {
  // One pixel is one little-endian 32-bit word: red in the low byte, then green, then blue. The
  // top byte, alpha, is never used.
  const int* pixel_words = reinterpret_cast<const int*>(pixels);
  const __m256i byte_mask = _mm256_set1_epi32(0xff);
  const __m256 green_factor = _mm256_set1_ps(0.587f);
  const __m256 red_factor = _mm256_set1_ps(0.299f);
  const __m256 blue_factor = _mm256_set1_ps(0.114f);
  const __m256 luma_min = _mm256_set1_ps(9.0f);
  const __m256 luma_max = _mm256_set1_ps(232.0f);
  const __m256 luma_dark = _mm256_set1_ps(70.0f);

  // With 20 columns the groups start at 0, 8 and 16, but the last is moved back to 12 and covers
  // 12 to 19, so cells 12 to 15 are computed twice.
  for (std::size_t group = 0; group < columns; group += 8) {
    // The last group ends at the last column, overlapping its neighbour with equal results.
    const std::size_t first_column = std::min(group, columns - 8);
    // _mm256_load_si256 below requires 32-byte alignment.
    alignas(32) int lane_begin[8];
    alignas(32) int lane_step[8];
    alignas(32) int lane_samples[8];
    int most_samples = 0;
    // Neighbouring cells can differ in width and sample count. For width 100 and 8 columns, cell 0
    // is [0, 12) with step 3 and 4 samples, while cell 1 is [12, 25) with step 3 and 5 samples, so
    // the loop over b must run to the largest count.
    for (int lane = 0; lane < 8; ++lane) {
      const LumaCellSpan span =
          luma_cell_span(width, first_column + static_cast<std::size_t>(lane), columns);
      lane_begin[lane] = static_cast<int>(span.begin);
      lane_step[lane] = static_cast<int>(span.step);
      lane_samples[lane] = static_cast<int>(luma_sample_count(span));
      most_samples = std::max(most_samples, lane_samples[lane]);
    }
    const __m256i begin = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_begin));
    const __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_step));
    const __m256i samples_per_row =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_samples));

    for (std::size_t i = 0; i < rows; ++i) {
      const LumaCellSpan ys = luma_cell_span(height, i, rows);
      // Each lane adds its samples row by row and left to right, the same order as the scalar
      // loop; another order could round differently.
      __m256 sum = _mm256_setzero_ps();
      __m256i valid = _mm256_setzero_si256();
      int sampled_rows = 0;
      for (std::size_t y = ys.begin; y < ys.end; y += ys.step) {
        ++sampled_rows;
        __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(y * width)), begin);
        for (int b = 0; b < most_samples; ++b) {
          // A lane stays active while b is below its own sample count. The masked gather does not
          // read memory for the other lanes, so an index that has run past its cell, or past the
          // picture, is harmless and yields a zero pixel.
          const __m256i active = _mm256_cmpgt_epi32(samples_per_row, _mm256_set1_epi32(b));
          const __m256i pixel =
              _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), pixel_words, index, active, 4);
          index = _mm256_add_epi32(index, step);
          const __m256i r = _mm256_and_si256(pixel, byte_mask);
          const __m256i g = _mm256_and_si256(_mm256_srli_epi32(pixel, 8), byte_mask);
          const __m256i bl = _mm256_and_si256(_mm256_srli_epi32(pixel, 16), byte_mask);
          const __m256 luma =
              _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(green_factor, _mm256_cvtepi32_ps(g)),
                                          _mm256_mul_ps(red_factor, _mm256_cvtepi32_ps(r))),
                            _mm256_mul_ps(blue_factor, _mm256_cvtepi32_ps(bl)));
          // Adding +0 for inactive lanes leaves their non-negative sums unchanged.
          sum = _mm256_add_ps(sum, _mm256_and_ps(luma, _mm256_castsi256_ps(active)));

          const __m256 in_range = _mm256_and_ps(_mm256_cmp_ps(luma, luma_min, _CMP_GE_OQ),
                                                _mm256_cmp_ps(luma, luma_max, _CMP_LE_OQ));
          const __m256 dark = _mm256_cmp_ps(luma, luma_dark, _CMP_LE_OQ);
          // Bright samples need the smallest channel to be at least 38% of the largest. With r, g,
          // b = 200, 180, 80 the test is 4000 >= 3800 and passes; with blue at 75 it is 3750 >=
          // 3800 and fails. AVX2 has no integer >=, so it is written as greater than the right
          // side minus 1.
          const __m256i lo = _mm256_min_epi32(_mm256_min_epi32(r, g), bl);
          const __m256i hi = _mm256_max_epi32(_mm256_max_epi32(r, g), bl);
          // lo * 50 >= hi * 19
          const __m256i grey =
              _mm256_cmpgt_epi32(_mm256_mullo_epi32(lo, _mm256_set1_epi32(50)),
                                 _mm256_sub_epi32(_mm256_mullo_epi32(hi, _mm256_set1_epi32(19)),
                                                  _mm256_set1_epi32(1)));
          const __m256i ok =
              _mm256_and_si256(_mm256_and_si256(_mm256_castps_si256(in_range),
                                                _mm256_or_si256(_mm256_castps_si256(dark), grey)),
                               active);
          // A passing lane holds -1, so subtracting it counts one up.
          valid = _mm256_sub_epi32(valid, ok);
        }
      }
      // Each sampled row uses the same columns, so the total is a product. 5 samples in each of 4
      // rows make 20, and such a cell needs 12 valid ones: 120 > 119 passes, 110 > 119 does not.
      const __m256i samples = _mm256_mullo_epi32(samples_per_row, _mm256_set1_epi32(sampled_rows));
      const __m256 divisor = _mm256_cvtepi32_ps(_mm256_max_epi32(samples, _mm256_set1_epi32(1)));
      // 10 * valid >= 6 * samples
      const __m256i cell_valid =
          _mm256_cmpgt_epi32(_mm256_mullo_epi32(valid, _mm256_set1_epi32(10)),
                             _mm256_sub_epi32(_mm256_mullo_epi32(samples, _mm256_set1_epi32(6)),
                                              _mm256_set1_epi32(1)));
      float* out = values + i * columns + first_column;
      _mm256_storeu_ps(out, _mm256_div_ps(sum, divisor));
      // Masking the bits of 1.0f leaves exactly 1.0f or +0.0f, the two weights the scalar kernel
      // writes.
      _mm256_storeu_ps(weights + i * columns + first_column,
                       _mm256_and_ps(_mm256_castsi256_ps(cell_valid), _mm256_set1_ps(1.0f)));
    }
  }
}

}  // namespace zn
