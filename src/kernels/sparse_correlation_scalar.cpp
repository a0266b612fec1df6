#include <cmath>

#include "kernels/sparse_correlation.hpp"

namespace zn {

void sparse_correlation_scalar(const float* values, std::uint64_t row_stride,
                               const SparseSample* samples, std::uint64_t sample_count,
                               std::int32_t step, std::uint64_t columns, std::uint64_t rows,
                               float* out) {
  const auto stride = static_cast<std::uint64_t>(step);
  const auto count = static_cast<float>(sample_count);
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      const float* base = values + stride * (r * row_stride + c);
      float s = 0.0f, ss = 0.0f, sw = 0.0f;
      for (std::uint64_t k = 0; k < sample_count; ++k) {
        const float v = base[samples[k].offset];
        s += v;
        ss = std::fma(v, v, ss);
        sw = std::fma(v, samples[k].weight, sw);
      }
      out[r * columns + c] = sw / std::sqrt(ss - s * s / count);
    }
  }
}

}  // namespace zn
