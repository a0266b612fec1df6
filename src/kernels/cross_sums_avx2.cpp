// Eight offsets per vector and four vectors per block: each patch cell is broadcast once
// and multiplied into 32 offsets' search cells, which lie side by side in memory. Even and
// odd columns go to separate sums, keeping eight multiply-adds in flight.
#include <immintrin.h>

#include <algorithm>

#include "kernels/masked_correlation.hpp"

namespace zn {

void cross_sums_avx2(const float* search_values, const float* patch_values,
                     std::uint64_t search_row, std::uint64_t patch_row, std::uint64_t width,
                     std::uint64_t height, std::uint64_t row_step, std::uint64_t count,
                     float* sab) {
  constexpr std::uint64_t kBlock = 32;
  for (std::uint64_t block = 0; block < count; block += kBlock) {
    // A last block that would pass the end is moved back; its overlap is written twice.
    const std::uint64_t first = std::min(block, count - kBlock);
    __m256 even0 = _mm256_setzero_ps(), even1 = _mm256_setzero_ps(), even2 = _mm256_setzero_ps(),
           even3 = _mm256_setzero_ps(), odd0 = _mm256_setzero_ps(), odd1 = _mm256_setzero_ps(),
           odd2 = _mm256_setzero_ps(), odd3 = _mm256_setzero_ps();
    for (std::uint64_t row = row_step / 2; row < height; row += row_step) {
      const float* a = search_values + row * search_row + first;
      const float* b = patch_values + row * patch_row;
      std::uint64_t c = 0;
      for (; c + 2 <= width; c += 2) {
        const __m256 be = _mm256_broadcast_ss(b + c);
        const __m256 bo = _mm256_broadcast_ss(b + c + 1);
        even0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c), be, even0);
        even1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 8), be, even1);
        even2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 16), be, even2);
        even3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 24), be, even3);
        odd0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 1), bo, odd0);
        odd1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 9), bo, odd1);
        odd2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 17), bo, odd2);
        odd3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 25), bo, odd3);
      }
      if (c < width) {
        const __m256 be = _mm256_broadcast_ss(b + c);
        even0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c), be, even0);
        even1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 8), be, even1);
        even2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 16), be, even2);
        even3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 24), be, even3);
      }
    }
    _mm256_storeu_ps(sab + first, _mm256_add_ps(even0, odd0));
    _mm256_storeu_ps(sab + first + 8, _mm256_add_ps(even1, odd1));
    _mm256_storeu_ps(sab + first + 16, _mm256_add_ps(even2, odd2));
    _mm256_storeu_ps(sab + first + 24, _mm256_add_ps(even3, odd3));
  }
}

}  // namespace zn
