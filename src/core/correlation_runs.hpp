// The sampled-row correlation of a run of offsets of one row at which the patch lies
// within the search plane's columns, with the sums the per-offset kernel forms: the
// search-only ones from prefix sums in double, Sab from the blocked cross-sum kernel, and
// the weighted patch sums as the patch's own sums less the share of the cells whose
// weight is not 1.
#pragma once

#include <cstdint>
#include <vector>

#include "core/plane.hpp"

namespace zn {

// Runs shorter than this go offset by offset.
inline constexpr std::uint64_t MIN_RUN_LENGTH = 32;

// For the offsets x_first .. x_first + count - 1 of every row.
class DenseRunScorer {
 public:
  DenseRunScorer(const Plane& search, const Plane& patch, std::int64_t x_first,
                 std::uint64_t count);

  // r (NaN where the coverage or a variance fails) of the run at row y into r[0 .. count);
  // the overlap rows are [top, top + height), sampled every row_step. False, with r
  // untouched, when the offsets are better scored one by one: many masked cells, or
  // non-finite input.
  bool score_run(std::int64_t y, std::int64_t top, std::uint64_t height, std::uint64_t row_step,
                 float min_coverage, float* r);

  // The runs at rows y and y + row_step, whose overlaps both start at their own row and
  // have the same height; false as above, for either.
  bool score_run_pair(std::int64_t y, std::uint64_t height, std::uint64_t row_step,
                      float min_coverage, float* r_first, float* r_second);

 private:
  // Per search row and offset: the sums of w, a and a*a over the patch's columns.
  struct RowSums {
    std::vector<double> w, a, aa;
  };

  // One run's sampled rows and the sums that do not come from prefix sums.
  struct Run {
    std::size_t first_row = 0;  // search rows first_row, + row_step, ..., last_row
    std::size_t last_row = 0;
    std::size_t patch_row = 0;  // the patch row of first_row
    std::uint64_t rows = 0;
    std::vector<double> swb, sw2b2;
    std::vector<float> sab;
  };

  // Lays out the run and its weighted patch sums; false when too many cells are masked.
  bool prepare(std::int64_t y, std::int64_t top, std::uint64_t height, std::uint64_t row_step,
               Run& run);
  void finish(const Run& run, std::uint64_t row_step, float min_coverage, float* r);
  // Per row, its sums plus those of the rows row_step, 2 x row_step, ... above it.
  void build_strided(std::uint64_t row_step);
  // Subtracts the share of the cells whose weight is not 1 in a sampled search row.
  void correct_weighted_cells(std::size_t search_row, std::size_t patch_row, Run& run) const;

  const Plane& search_;
  const Plane& patch_;
  std::size_t x_first_;
  std::size_t count_;
  bool finite_ = true;
  RowSums strided_;
  std::uint64_t strided_step_ = 0;
  // The columns and weights of the cells whose weight is not 1, row by row:
  // [weighted_begin_[row], weighted_begin_[row + 1]).
  std::vector<std::size_t> weighted_begin_;
  std::vector<std::size_t> weighted_column_;
  std::vector<double> weighted_weight_;
  std::vector<double> patch_reversed_, patch_squares_reversed_;
  Run first_, second_;
  std::vector<double> zeros_;
};

}  // namespace zn
