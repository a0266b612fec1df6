/*
 * Walks the sampled rows cell by cell, gathers six sums in double and combines them into the
 * weighted Pearson score. The weight multiplies only the patch terms, because a masked search
 * value of 0 already drops out of its own sums and of the product.
 */
#include <cmath>

#include "kernels/masked_correlation.hpp"

namespace zn {

std::optional<float> masked_correlation_exact(const float* search_values,
                                              const float* search_weights,
                                              const float* patch_values, std::uint64_t search_row,
                                              std::uint64_t patch_row, std::uint64_t width,
                                              std::uint64_t height, std::uint64_t row_step,
                                              float min_coverage) {
  double sw = 0, swb = 0, swbb = 0, sa = 0, saa = 0, sab = 0;
  for (std::uint64_t row = row_step / 2; row < height; row += row_step) {
    const float* a_row = search_values + row * search_row;
    const float* w_row = search_weights + row * search_row;
    const float* b_row = patch_values + row * patch_row;
    for (std::uint64_t col = 0; col < width; ++col) {
      const double w = w_row[col];
      const double a = a_row[col];
      const double b = b_row[col];
      sw += w;
      swb += w * b;
      swbb += w * b * b;
      sa += a;
      saa += a * a;
      sab += a * b;
    }
  }
  // The scaled weight sum is rounded to float before the comparison, and coverage equal to the
  // minimum is accepted.
  if (min_coverage > static_cast<float>(static_cast<double>(row_step) * sw)) return std::nullopt;
  const double var_b = sw * swbb - swb * swb;
  const double var_a = sw * saa - sa * sa;
  // A flat patch has no variance: b = 2 over 10 cells of weight 1 gives 10 * 40 - 20 * 20 = 0, so
  // there is no score.
  if (var_b <= 1e-9 || var_a <= 1e-9) return std::nullopt;
  return static_cast<float>((sw * sab - sa * swb) / std::sqrt(var_b * var_a));
}

}  // namespace zn
