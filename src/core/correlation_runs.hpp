// The sampled-row correlation of a run of offsets of one row at which the patch lies
// within the search plane's columns: the same sums the per-offset kernel forms, the
// search-only ones from prefix sums in double and the patch-dependent ones from the
// blocked cross-sum kernel, which skips the weights where they are all 1.
#pragma once

#include <cstdint>
#include <vector>

#include "core/plane.hpp"

namespace zn {

// Runs shorter than this go offset by offset.
inline constexpr std::uint64_t kMinRunLength = 32;

// For the offsets x_first .. x_first + count - 1 of every row.
class DenseRunScorer {
 public:
  DenseRunScorer(const Plane& search, const Plane& patch, std::int64_t x_first, std::uint64_t count);

  // r (NaN where the coverage or a variance fails) of the run at row y; the overlap rows
  // are [top, top + height), sampled every row_step.
  void score_run(std::int64_t y, std::int64_t top, std::uint64_t height, std::uint64_t row_step,
                 float min_coverage, std::vector<float>& r);

 private:
  // Per search row and offset: the sums of w, a and a*a over the patch's columns, and the
  // number of weights other than 1 among them.
  struct RowSums {
    std::vector<double> w, a, aa;
    std::vector<std::uint32_t> weighted;
    void assign(std::size_t size);
  };

  // Adds to each row the sums of the rows row_step, 2 x row_step, ... above it.
  void build_strided(std::uint64_t row_step);

  const Plane& search_;
  const Plane& patch_;
  std::size_t x_first_;
  std::size_t count_;
  RowSums rows_;
  RowSums strided_;
  std::uint64_t strided_step_ = 0;
  std::vector<std::uint8_t> run_weighted_;
  std::vector<float> sab_, swb_, sw2b2_;
};

}  // namespace zn
