// Eight offsets per vector and four vectors per block: each patch cell is broadcast once
// and multiplied into 32 offsets' search cells, which lie side by side in memory.
#include <immintrin.h>

#include <algorithm>

#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

constexpr std::uint64_t kBlock = 32;

// Inputs common to all blocks of a call. It is filled by position, so the field order must match
// the initialiser in masked_cross_sums_avx2.
struct Rows {
  const float* values;
  const float* weights;
  const float* patch;
  std::uint64_t search_row, patch_row, width, height, row_step;
};

// Sab only; even and odd columns in separate sums keep eight multiply-adds in flight.
void unweighted_block(const Rows& in, std::uint64_t first, float* sab) {
  // Lane k of vector n belongs to offset first + 8 * n + k.
  __m256 even0 = _mm256_setzero_ps(), even1 = _mm256_setzero_ps(), even2 = _mm256_setzero_ps(),
         even3 = _mm256_setzero_ps(), odd0 = _mm256_setzero_ps(), odd1 = _mm256_setzero_ps(),
         odd2 = _mm256_setzero_ps(), odd3 = _mm256_setzero_ps();
  for (std::uint64_t row = in.row_step / 2; row < in.height; row += in.row_step) {
    const float* a = in.values + row * in.search_row + first;
    const float* b = in.patch + row * in.patch_row;
    std::uint64_t c = 0;
    // For a given offset, patch column c meets search column offset + c, so the odd column's loads
    // start one cell further right. The last load ends at search column first + width + 30, so
    // each sampled search row must be readable for count + width - 1 cells.
    for (; c + 2 <= in.width; c += 2) {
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
    // An odd width leaves one column, added to the even sums: width 5 handles columns 0 to 3 in
    // pairs and column 4 here.
    if (c < in.width) {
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

// Three sums for eight neighbouring offsets. The patch's own sums depend on the offset here,
// because the mask moves with the search plane while the patch stays put.
struct WeightedSums {
  __m256 ab = _mm256_setzero_ps();
  __m256 wb = _mm256_setzero_ps();
  __m256 wbwb = _mm256_setzero_ps();

  // The search value goes in without its weight, so masked cells must hold 0. The squared term is
  // (w * b) squared, equal to w * b * b for weights of 0 or 1.
  void add(const float* a, const float* w, __m256 b) {
    const __m256 weighted_patch = _mm256_mul_ps(_mm256_loadu_ps(w), b);
    ab = _mm256_fmadd_ps(_mm256_loadu_ps(a), b, ab);
    wb = _mm256_add_ps(wb, weighted_patch);
    wbwb = _mm256_fmadd_ps(weighted_patch, weighted_patch, wbwb);
  }

  void store(float* sab, float* swb, float* sw2b2) const {
    _mm256_storeu_ps(sab, ab);
    _mm256_storeu_ps(swb, wb);
    _mm256_storeu_ps(sw2b2, wbwb);
  }
};

// Like unweighted_block, but it also reads the weights at the same shifted positions as the
// values, and fills swb and sw2b2 besides sab. Columns are added in one chain instead of an even
// and an odd one, so sab can differ from the other path in its last bits.
void weighted_block(const Rows& in, std::uint64_t first, float* sab, float* swb, float* sw2b2) {
  WeightedSums s0, s1, s2, s3;
  for (std::uint64_t row = in.row_step / 2; row < in.height; row += in.row_step) {
    const float* a = in.values + row * in.search_row + first;
    const float* w = in.weights + row * in.search_row + first;
    const float* b = in.patch + row * in.patch_row;
    for (std::uint64_t c = 0; c < in.width; ++c) {
      const __m256 patch = _mm256_broadcast_ss(b + c);
      s0.add(a + c, w + c, patch);
      s1.add(a + c + 8, w + c + 8, patch);
      s2.add(a + c + 16, w + c + 16, patch);
      s3.add(a + c + 24, w + c + 24, patch);
    }
  }
  s0.store(sab + first, swb + first, sw2b2 + first);
  s1.store(sab + first + 8, swb + first + 8, sw2b2 + first + 8);
  s2.store(sab + first + 16, swb + first + 16, sw2b2 + first + 16);
  s3.store(sab + first + 24, swb + first + 24, sw2b2 + first + 24);
}

}  // namespace

// Goes through the offsets in blocks of 32 and chooses a path for each block from the per-offset
// flags in weighted. The count must be 0 or at least 32, as a block writes 32 results whatever the
// count. Where a block has no flag set, swb and sw2b2 are not written, so the caller must not rely
// on this call for those entries.
void masked_cross_sums_avx2(const float* search_values, const float* search_weights,
                            const float* patch_values, std::uint64_t search_row,
                            std::uint64_t patch_row, std::uint64_t width, std::uint64_t height,
                            std::uint64_t row_step, std::uint64_t count,
                            const std::uint8_t* weighted, float* sab, float* swb, float* sw2b2) {
  const Rows in{search_values, search_weights, patch_values, search_row, patch_row,
                width,         height,         row_step};
  for (std::uint64_t block = 0; block < count; block += kBlock) {
    // A last block that would pass the end is moved back; its overlap is written twice.
    const std::uint64_t first = std::min(block, count - kBlock);
    // One flagged offset sends the whole block down the weighted path, so unflagged neighbours get
    // swb and sw2b2 too. With count 40 the blocks start at 0 and 8; a flag at 35 alone leaves the
    // first block unweighted, while the second fills all three outputs for 8 to 39.
    const bool with_weights = std::any_of(weighted + first, weighted + first + kBlock,
                                          [](std::uint8_t w) { return w != 0; });
    if (with_weights) {
      weighted_block(in, first, sab, swb, sw2b2);
    } else {
      unweighted_block(in, first, sab);
    }
  }
}

}  // namespace zn
