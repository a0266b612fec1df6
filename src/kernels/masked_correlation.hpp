// Pearson correlation of a patch against the overlapped cells of a search plane, weighted
// by the search plane's mask. The search values are taken as they are (masked cells are
// expected to hold 0). Pointers point at the first overlap cell and the matching patch
// cell; row lengths count elements. Rows d/2, d/2 + d, ... below `height` take part.
#pragma once

#include <cstdint>
#include <optional>

namespace zn {

// Double-precision sums: the exact score. None when min_coverage exceeds row_step x the
// weight sum or a variance is 1e-9 or less (a NaN variance passes).
std::optional<float> masked_correlation_exact(const float* search_values,
                                              const float* search_weights,
                                              const float* patch_values, std::uint64_t search_row,
                                              std::uint64_t patch_row, std::uint64_t width,
                                              std::uint64_t height, std::uint64_t row_step,
                                              float min_coverage);

// Eight f32 lanes with fused multiply-add; NaN where the exact score answers none.
float masked_correlation_avx2(const float* search_values, const float* search_weights,
                              const float* patch_values, std::uint64_t search_row,
                              std::uint64_t patch_row, std::uint64_t width, std::uint64_t height,
                              std::uint64_t row_step, float min_coverage);

}  // namespace zn

namespace zn {

// Sab = sum a*b of the same correlation for `count` >= 32 consecutive offsets one search
// column apart, over `rows` rows row_step apart; the pointers are at the first of them
// (search cell of the first offset, patch cell). The dense search forms the other sums
// from prefix sums and the masked cells.
void cross_sums_avx2(const float* search_values, const float* patch_values,
                     std::uint64_t search_row, std::uint64_t patch_row, std::uint64_t width,
                     std::uint64_t rows, std::uint64_t row_step, std::uint64_t count, float* sab);

// The same for two runs row_step rows apart, which share all but one search row: the
// first over search rows 0 .. rows - 1 (in steps), the second over 1 .. rows, both against
// patch rows 0 .. rows - 1.
void cross_sums_pair_avx2(const float* search_values, const float* patch_values,
                          std::uint64_t search_row, std::uint64_t patch_row, std::uint64_t width,
                          std::uint64_t rows, std::uint64_t row_step, std::uint64_t count,
                          float* sab_first, float* sab_second);

}  // namespace zn
