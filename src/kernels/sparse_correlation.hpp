// Ranking responses of a sparse patch (a list of sample points with zero-mean weights) at
// every position of a grid over a search plane.
#pragma once

#include <cstdint>

namespace zn {

struct SparseSample {
  // Patch cell row x the search plane's width + patch cell column.
  std::uint32_t offset = 0;
  // Patch value minus the mean of the chosen samples' values.
  float weight = 0.0f;
};

// For each grid position (c, r), with v_k = values[step x (r x row_stride + c) + offset_k],
// S = sum v, SS = sum v^2 and SW = sum v x weight_k in f32: SW / sqrt(SS - S x S / K),
// written row-major to out (rows x columns). Non-finite where the denominator is not
// positive. `values` points at the search cell of the grid's first position; step is 1 or 2.

// Exact square root; the reference for the kernel.
void sparse_correlation_scalar(const float* values, std::uint64_t row_stride,
                               const SparseSample* samples, std::uint64_t sample_count,
                               std::int32_t step, std::uint64_t columns, std::uint64_t rows,
                               float* out);

// The processor's approximate reciprocal square root (about 12 bits). Needs columns >= 16.
void sparse_correlation_avx2(const float* values, std::uint64_t row_stride,
                             const SparseSample* samples, std::uint64_t sample_count,
                             std::int32_t step, std::uint64_t columns, std::uint64_t rows,
                             float* out);

}  // namespace zn
