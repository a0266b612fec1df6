// Eight offsets per vector and four vectors per block: each patch cell is broadcast once
// and multiplied into 32 offsets' search cells, which lie side by side in memory. For a
// pair of runs each search vector serves both, halving the loads per multiply-add.
#include <immintrin.h>

#include <algorithm>

#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

constexpr std::uint64_t BLOCK = 32;

struct Block {
  __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(),
         s3 = _mm256_setzero_ps();

  void add_row(const float* a, const float* b, std::uint64_t width) {
    for (std::uint64_t c = 0; c < width; ++c) {
      const __m256 patch = _mm256_broadcast_ss(b + c);
      s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c), patch, s0);
      s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 8), patch, s1);
      s2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 16), patch, s2);
      s3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 24), patch, s3);
    }
  }

  void store(float* out) const {
    _mm256_storeu_ps(out, s0);
    _mm256_storeu_ps(out + 8, s1);
    _mm256_storeu_ps(out + 16, s2);
    _mm256_storeu_ps(out + 24, s3);
  }
};

// Loads once into a register: left alone, the compiler folds the load into both
// multiply-adds that use it, which undoes the sharing.
__m256 load_once(const float* p) {
  __m256 v = _mm256_loadu_ps(p);
  __asm__("" : "+x"(v));
  return v;
}

// One search row against two patch rows, for the two runs at once.
void add_shared_row(Block& first, Block& second, const float* a, const float* b_first,
                    const float* b_second, std::uint64_t width) {
  for (std::uint64_t c = 0; c < width; ++c) {
    const __m256 p = _mm256_broadcast_ss(b_first + c);
    const __m256 q = _mm256_broadcast_ss(b_second + c);
    const __m256 v0 = load_once(a + c);
    first.s0 = _mm256_fmadd_ps(v0, p, first.s0);
    second.s0 = _mm256_fmadd_ps(v0, q, second.s0);
    const __m256 v1 = load_once(a + c + 8);
    first.s1 = _mm256_fmadd_ps(v1, p, first.s1);
    second.s1 = _mm256_fmadd_ps(v1, q, second.s1);
    const __m256 v2 = load_once(a + c + 16);
    first.s2 = _mm256_fmadd_ps(v2, p, first.s2);
    second.s2 = _mm256_fmadd_ps(v2, q, second.s2);
    const __m256 v3 = load_once(a + c + 24);
    first.s3 = _mm256_fmadd_ps(v3, p, first.s3);
    second.s3 = _mm256_fmadd_ps(v3, q, second.s3);
  }
}

// One run's row, even and odd columns in separate sums to keep eight multiply-adds in flight.
void add_row_split(Block& even, Block& odd, const float* a, const float* b, std::uint64_t width) {
  std::uint64_t c = 0;
  for (; c + 2 <= width; c += 2) {
    const __m256 p = _mm256_broadcast_ss(b + c);
    const __m256 q = _mm256_broadcast_ss(b + c + 1);
    even.s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c), p, even.s0);
    odd.s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 1), q, odd.s0);
    even.s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 8), p, even.s1);
    odd.s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 9), q, odd.s1);
    even.s2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 16), p, even.s2);
    odd.s2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 17), q, odd.s2);
    even.s3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 24), p, even.s3);
    odd.s3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + c + 25), q, odd.s3);
  }
  if (c < width) even.add_row(a + c, b + c, 1);
}

// A last block that would pass the end is moved back; its overlap is written twice.
std::uint64_t block_start(std::uint64_t block, std::uint64_t count) {
  return std::min(block, count - BLOCK);
}

}  // namespace

void cross_sums_avx2(const float* search_values, const float* patch_values,
                     std::uint64_t search_row, std::uint64_t patch_row, std::uint64_t width,
                     std::uint64_t rows, std::uint64_t row_step, std::uint64_t count, float* sab) {
  for (std::uint64_t block = 0; block < count; block += BLOCK) {
    const std::uint64_t first = block_start(block, count);
    Block even, odd;
    for (std::uint64_t i = 0; i < rows; ++i) {
      add_row_split(even, odd, search_values + i * row_step * search_row + first,
                    patch_values + i * row_step * patch_row, width);
    }
    even.s0 = _mm256_add_ps(even.s0, odd.s0);
    even.s1 = _mm256_add_ps(even.s1, odd.s1);
    even.s2 = _mm256_add_ps(even.s2, odd.s2);
    even.s3 = _mm256_add_ps(even.s3, odd.s3);
    even.store(sab + first);
  }
}

void cross_sums_pair_avx2(const float* search_values, const float* patch_values,
                          std::uint64_t search_row, std::uint64_t patch_row, std::uint64_t width,
                          std::uint64_t rows, std::uint64_t row_step, std::uint64_t count,
                          float* sab_first, float* sab_second) {
  const std::uint64_t search_step = row_step * search_row;
  const std::uint64_t patch_step = row_step * patch_row;
  for (std::uint64_t block = 0; block < count; block += BLOCK) {
    const std::uint64_t first = block_start(block, count);
    Block one, two;
    one.add_row(search_values + first, patch_values, width);
    for (std::uint64_t i = 1; i < rows; ++i) {
      add_shared_row(one, two, search_values + i * search_step + first,
                     patch_values + i * patch_step, patch_values + (i - 1) * patch_step, width);
    }
    two.add_row(search_values + rows * search_step + first, patch_values + (rows - 1) * patch_step,
                width);
    one.store(sab_first + first);
    two.store(sab_second + first);
  }
}

}  // namespace zn
