#include "core/correlation_runs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

// Past this share of masked cells the corrections cost more than offset-by-offset sums.
constexpr std::size_t MAX_WEIGHTED_SHARE = 8;  // one in

}  // namespace

DenseRunScorer::DenseRunScorer(const Plane& search, const Plane& patch, std::int64_t x_first,
                               std::uint64_t count)
    : search_(search), patch_(patch), x_first_(static_cast<std::size_t>(x_first)), count_(count) {
  weighted_begin_.push_back(0);
  for (std::size_t row = 0; row < search.height; ++row) {
    for (std::size_t col = 0; col < search.width; ++col) {
      const float w = search.weights[row * search.width + col];
      const float a = search.values[row * search.width + col];
      finite_ = finite_ && std::isfinite(w) && std::isfinite(a);
      if (w != 1.0f) {
        weighted_column_.push_back(col);
        weighted_weight_.push_back(static_cast<double>(w));
      }
    }
    weighted_begin_.push_back(weighted_column_.size());
  }
  // Rows reversed, so that the corrections walk both lists upwards.
  const std::size_t width = patch.width;
  patch_reversed_.resize(patch.values.size());
  patch_squares_reversed_.resize(patch.values.size());
  for (std::size_t i = 0; i < patch.values.size(); ++i) {
    const std::size_t mirrored = i / width * width + (width - 1 - i % width);
    const auto b = static_cast<double>(patch.values[mirrored]);
    patch_reversed_[i] = b;
    patch_squares_reversed_[i] = b * b;
  }
}

void DenseRunScorer::build_strided(std::uint64_t row_step) {
  const std::size_t size = count_ * search_.height;
  strided_.w.assign(size, 0.0);
  strided_.a.assign(size, 0.0);
  strided_.aa.assign(size, 0.0);
  const std::size_t width = search_.width;
  std::vector<double> w_sum(width + 1), a_sum(width + 1), aa_sum(width + 1);
  for (std::size_t row = 0; row < search_.height; ++row) {
    for (std::size_t col = 0; col < width; ++col) {
      const auto w = static_cast<double>(search_.weights[row * width + col]);
      const auto a = static_cast<double>(search_.values[row * width + col]);
      w_sum[col + 1] = w_sum[col] + w;
      a_sum[col + 1] = a_sum[col] + a;
      aa_sum[col + 1] = aa_sum[col] + a * a;
    }
    const bool first_rows = row < row_step;
    const std::size_t above = first_rows ? 0 : (row - row_step) * count_;
    for (std::size_t k = 0; k < count_; ++k) {
      const std::size_t lo = x_first_ + k;
      const std::size_t hi = lo + patch_.width;
      const std::size_t at = row * count_ + k;
      strided_.w[at] = (w_sum[hi] - w_sum[lo]) + (first_rows ? 0.0 : strided_.w[above + k]);
      strided_.a[at] = (a_sum[hi] - a_sum[lo]) + (first_rows ? 0.0 : strided_.a[above + k]);
      strided_.aa[at] = (aa_sum[hi] - aa_sum[lo]) + (first_rows ? 0.0 : strided_.aa[above + k]);
    }
  }
  strided_step_ = row_step;
}

void DenseRunScorer::correct_weighted_cells(std::size_t search_row, std::size_t patch_row,
                                            Run& run) const {
  const std::size_t width = patch_.width;
  const double* b = patch_reversed_.data() + patch_row * width;
  const double* bb = patch_squares_reversed_.data() + patch_row * width;
  const auto begin =
      weighted_column_.begin() + static_cast<std::ptrdiff_t>(weighted_begin_[search_row]);
  const auto end =
      weighted_column_.begin() + static_cast<std::ptrdiff_t>(weighted_begin_[search_row + 1]);
  double* __restrict swb = run.swb.data();
  double* __restrict sw2b2 = run.sw2b2.data();
  for (auto it = std::lower_bound(begin, end, x_first_);
       it != end && *it < x_first_ + count_ + width - 1; ++it) {
    const double w = weighted_weight_[static_cast<std::size_t>(it - weighted_column_.begin())];
    const double missing = 1.0 - w;
    const double missing_sq = 1.0 - w * w;
    // Offset k sees this cell in patch column rel - k, reversed column width - 1 - rel + k.
    const std::size_t rel = *it - x_first_;
    const std::size_t k_lo = rel >= width - 1 ? rel - (width - 1) : 0;
    const std::size_t k_hi = std::min(count_ - 1, rel);
    const double* __restrict b_at = b + (width - 1 - rel);
    const double* __restrict bb_at = bb + (width - 1 - rel);
    for (std::size_t k = k_lo; k <= k_hi; ++k) {
      swb[k] -= missing * b_at[k];
      sw2b2[k] -= missing_sq * bb_at[k];
    }
  }
}

bool DenseRunScorer::prepare(std::int64_t y, std::int64_t top, std::uint64_t height,
                             std::uint64_t row_step, Run& run) {
  if (!finite_) return false;
  const std::size_t width = patch_.width;
  const std::size_t span = count_ + width - 1;
  run.first_row = static_cast<std::size_t>(top) + row_step / 2;
  run.patch_row = static_cast<std::size_t>(top - y) + row_step / 2;
  run.rows = (height - row_step / 2 + row_step - 1) / row_step;
  run.last_row = run.first_row + (run.rows - 1) * row_step;

  std::size_t weighted_cells = 0;
  for (std::size_t row = run.first_row; row <= run.last_row; row += row_step) {
    const auto begin = weighted_column_.begin() + static_cast<std::ptrdiff_t>(weighted_begin_[row]);
    const auto end =
        weighted_column_.begin() + static_cast<std::ptrdiff_t>(weighted_begin_[row + 1]);
    weighted_cells += static_cast<std::size_t>(std::lower_bound(begin, end, x_first_ + span) -
                                               std::lower_bound(begin, end, x_first_));
  }
  if (weighted_cells * MAX_WEIGHTED_SHARE > span * run.rows) return false;

  // The patch's own sums, less what the cells of other weights take away.
  double patch_b = 0, patch_bb = 0;
  for (std::uint64_t i = 0; i < run.rows; ++i) {
    const double* b = patch_reversed_.data() + (run.patch_row + i * row_step) * width;
    const double* bb = patch_squares_reversed_.data() + (run.patch_row + i * row_step) * width;
    for (std::size_t c = 0; c < width; ++c) {
      patch_b += b[c];
      patch_bb += bb[c];
    }
  }
  run.swb.assign(count_, patch_b);
  run.sw2b2.assign(count_, patch_bb);
  for (std::uint64_t i = 0; i < run.rows; ++i) {
    correct_weighted_cells(run.first_row + i * row_step, run.patch_row + i * row_step, run);
  }
  run.sab.resize(count_);
  return true;
}

void DenseRunScorer::finish(const Run& run, std::uint64_t row_step, float min_coverage, float* r) {
  if (row_step != strided_step_) build_strided(row_step);
  // The sampled rows' sums as the difference of two strided sums (the upper alone when the
  // first sampled row has none above it).
  const std::size_t count = count_;
  const std::size_t upper = run.last_row * count;
  const bool from_top = run.first_row < row_step;
  zeros_.assign(count, 0.0);
  const auto lower = [&](const std::vector<double>& sums) {
    return from_top ? zeros_.data() : sums.data() + (run.first_row - row_step) * count;
  };
  const double* __restrict w_hi = strided_.w.data() + upper;
  const double* __restrict a_hi = strided_.a.data() + upper;
  const double* __restrict aa_hi = strided_.aa.data() + upper;
  const double* __restrict w_lo = lower(strided_.w);
  const double* __restrict a_lo = lower(strided_.a);
  const double* __restrict aa_lo = lower(strided_.aa);
  const double* __restrict swb = run.swb.data();
  const double* __restrict sw2b2 = run.sw2b2.data();
  const float* __restrict sab = run.sab.data();

  // Branch-free, so that the loop vectorizes; failed tests give NaN.
  constexpr double QUIET_NAN = std::numeric_limits<double>::quiet_NaN();
  const auto coverage = static_cast<double>(min_coverage);
  const auto step = static_cast<double>(row_step);
  for (std::size_t k = 0; k < count; ++k) {
    const double sw = w_hi[k] - w_lo[k];
    const double sa = a_hi[k] - a_lo[k];
    const double saa = aa_hi[k] - aa_lo[k];
    const double var_a = saa * sw - sa * sa;
    const double var_b = sw2b2[k] * sw - swb[k] * swb[k];
    const double value =
        (static_cast<double>(sab[k]) * sw - swb[k] * sa) / std::sqrt(var_a * var_b);
    const bool failed = coverage > step * sw || var_a <= 1e-9 || var_b <= 1e-9;
    r[k] = static_cast<float>(failed ? QUIET_NAN : value);
  }
}

bool DenseRunScorer::score_run(std::int64_t y, std::int64_t top, std::uint64_t height,
                               std::uint64_t row_step, float min_coverage, float* r) {
  if (!prepare(y, top, height, row_step, first_)) return false;
  const std::size_t width = patch_.width;
  cross_sums_avx2(search_.values.data() + first_.first_row * search_.width + x_first_,
                  patch_.values.data() + first_.patch_row * width, search_.width, width, width,
                  first_.rows, row_step, count_, first_.sab.data());
  finish(first_, row_step, min_coverage, r);
  return true;
}

bool DenseRunScorer::score_run_pair(std::int64_t y, std::uint64_t height, std::uint64_t row_step,
                                    float min_coverage, float* r_first, float* r_second) {
  const auto y_second = y + static_cast<std::int64_t>(row_step);
  if (!prepare(y, y, height, row_step, first_) ||
      !prepare(y_second, y_second, height, row_step, second_)) {
    return false;
  }
  const std::size_t width = patch_.width;
  cross_sums_pair_avx2(search_.values.data() + first_.first_row * search_.width + x_first_,
                       patch_.values.data() + first_.patch_row * width, search_.width, width, width,
                       first_.rows, row_step, count_, first_.sab.data(), second_.sab.data());
  finish(first_, row_step, min_coverage, r_first);
  finish(second_, row_step, min_coverage, r_second);
  return true;
}

}  // namespace zn
