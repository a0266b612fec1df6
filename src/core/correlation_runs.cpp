#include "core/correlation_runs.hpp"

#include <cmath>
#include <limits>

#include "kernels/masked_correlation.hpp"

namespace zn {

void DenseRunScorer::RowSums::assign(std::size_t size) {
  w.assign(size, 0.0);
  a.assign(size, 0.0);
  aa.assign(size, 0.0);
  weighted.assign(size, 0);
}

DenseRunScorer::DenseRunScorer(const Plane& search, const Plane& patch, std::int64_t x_first,
                               std::uint64_t count)
    : search_(search), patch_(patch), x_first_(static_cast<std::size_t>(x_first)), count_(count) {
  rows_.assign(count_ * search.height);
  std::vector<double> w_sum(search.width + 1), a_sum(search.width + 1), aa_sum(search.width + 1);
  std::vector<std::uint32_t> weighted_sum(search.width + 1);
  for (std::size_t row = 0; row < search.height; ++row) {
    for (std::size_t col = 0; col < search.width; ++col) {
      const float w = search.weights[row * search.width + col];
      const auto a = static_cast<double>(search.values[row * search.width + col]);
      w_sum[col + 1] = w_sum[col] + static_cast<double>(w);
      a_sum[col + 1] = a_sum[col] + a;
      aa_sum[col + 1] = aa_sum[col] + a * a;
      weighted_sum[col + 1] = weighted_sum[col] + (w != 1.0f ? 1 : 0);
    }
    for (std::size_t k = 0; k < count_; ++k) {
      const std::size_t lo = x_first_ + k;
      const std::size_t hi = lo + patch.width;
      const std::size_t at = row * count_ + k;
      rows_.w[at] = w_sum[hi] - w_sum[lo];
      rows_.a[at] = a_sum[hi] - a_sum[lo];
      rows_.aa[at] = aa_sum[hi] - aa_sum[lo];
      rows_.weighted[at] = weighted_sum[hi] - weighted_sum[lo];
    }
  }
}

void DenseRunScorer::build_strided(std::uint64_t row_step) {
  strided_ = rows_;
  const std::size_t above = row_step * count_;
  for (std::size_t at = above; at < strided_.w.size(); ++at) {
    strided_.w[at] += strided_.w[at - above];
    strided_.a[at] += strided_.a[at - above];
    strided_.aa[at] += strided_.aa[at - above];
    strided_.weighted[at] += strided_.weighted[at - above];
  }
  strided_step_ = row_step;
}

void DenseRunScorer::score_run(std::int64_t y, std::int64_t top, std::uint64_t height,
                               std::uint64_t row_step, float min_coverage, std::vector<float>& r) {
  const std::size_t width = patch_.width;
  const std::size_t count = count_;
  const auto patch_top = static_cast<std::size_t>(top - y);
  const auto search_top = static_cast<std::size_t>(top);
  const std::uint64_t sampled_rows = (height - row_step / 2 + row_step - 1) / row_step;

  // With all weights 1 the weighted patch sums are the patch's own.
  double patch_b = 0, patch_bb = 0;
  for (std::uint64_t row = row_step / 2; row < height; row += row_step) {
    const float* b = patch_.values.data() + (patch_top + row) * width;
    for (std::size_t c = 0; c < width; ++c) {
      patch_b += static_cast<double>(b[c]);
      patch_bb += static_cast<double>(b[c] * b[c]);
    }
  }

  if (row_step != strided_step_) build_strided(row_step);
  // Search rows first, first + row_step, ..., last; their sums are two strided differences.
  const std::size_t first = search_top + row_step / 2;
  const std::size_t last = first + (sampled_rows - 1) * row_step;
  const std::size_t upper = last * count;
  const bool from_top = first < row_step;
  const std::size_t lower = from_top ? 0 : (first - row_step) * count;
  const auto window = [&](const auto& sums, std::size_t k) {
    return from_top ? sums[upper + k] : sums[upper + k] - sums[lower + k];
  };
  run_weighted_.resize(count);
  for (std::size_t k = 0; k < count; ++k) run_weighted_[k] = window(strided_.weighted, k) != 0;

  sab_.resize(count);
  swb_.resize(count);
  sw2b2_.resize(count);
  const std::size_t search_cell = search_top * search_.width + x_first_;
  masked_cross_sums_avx2(search_.values.data() + search_cell, search_.weights.data() + search_cell,
                         patch_.values.data() + patch_top * width, search_.width, width, width,
                         height, row_step, count, run_weighted_.data(), sab_.data(), swb_.data(),
                         sw2b2_.data());

  // Branch-free, so that the loop vectorizes; failed tests give NaN.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const auto coverage = static_cast<double>(min_coverage);
  const auto step = static_cast<double>(row_step);
  r.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double sw = window(strided_.w, k);
    const double sa = window(strided_.a, k);
    const double saa = window(strided_.aa, k);
    const bool weighted = run_weighted_[k] != 0;
    const double swb = weighted ? static_cast<double>(swb_[k]) : patch_b;
    const double sw2b2 = weighted ? static_cast<double>(sw2b2_[k]) : patch_bb;
    const auto sab = static_cast<double>(sab_[k]);
    const double var_a = saa * sw - sa * sa;
    const double var_b = sw2b2 * sw - swb * swb;
    const double value = (sab * sw - swb * sa) / std::sqrt(var_a * var_b);
    const bool failed = coverage > step * sw || var_a <= 1e-9 || var_b <= 1e-9;
    r[k] = static_cast<float>(failed ? kNaN : value);
  }
}

}  // namespace zn
