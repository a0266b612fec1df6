#include "core/correlation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/correlation_ranking.hpp"
#include "core/correlation_runs.hpp"
#include "core/plane_checks.hpp"
#include "kernels/cpu_dispatch.hpp"
#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

// Below this overlap area the kernel sums every row and keeps one candidate.
constexpr std::uint64_t SAMPLED_AREA = 640;
constexpr std::size_t FAST_CANDIDATES = 4;
// Overlap cells per skipped row: narrow search planes sample more densely.
constexpr std::uint64_t NARROW_ROW_DIVISOR = 320;
constexpr std::uint64_t WIDE_ROW_DIVISOR = 800;
constexpr std::size_t NARROW_SEARCH_WIDTH = 128;
constexpr float SAMPLED_COVERAGE = 0.85f;

struct Overlap {
  std::int64_t x = 0;  // first search cell
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint64_t cells() const { return static_cast<std::uint64_t>(width * height); }
};

// Wide integers keep offsets far outside the plane from wrapping.
Overlap overlap_of(const Plane& search, const Plane& patch, std::int64_t x, std::int64_t y) {
  Overlap o;
  o.x = std::max<std::int64_t>(x, 0);
  o.y = std::max<std::int64_t>(y, 0);
  o.width = std::min(static_cast<std::int64_t>(search.width),
                     x + static_cast<std::int64_t>(patch.width)) -
            o.x;
  o.height = std::min(static_cast<std::int64_t>(search.height),
                      y + static_cast<std::int64_t>(patch.height)) -
             o.y;
  return o;
}

bool overlap_too_small(const Overlap& o, float min_coverage) {
  return o.width < 3 || o.height < 3 || min_coverage > static_cast<float>(o.cells());
}

// Where the overlap starts in the search plane's two lists and in the patch.
struct OverlapCells {
  const float* values;
  const float* weights;
  const float* patch;
};

OverlapCells overlap_cells(const Plane& search, const Plane& patch, const Overlap& o,
                           std::int64_t x, std::int64_t y) {
  const auto search_cell =
      static_cast<std::size_t>(o.y) * search.width + static_cast<std::size_t>(o.x);
  const auto patch_cell =
      static_cast<std::size_t>(o.y - y) * patch.width + static_cast<std::size_t>(o.x - x);
  return {search.values.data() + search_cell, search.weights.data() + search_cell,
          patch.values.data() + patch_cell};
}

std::uint64_t row_step_for(const Overlap& o, std::uint64_t area, std::uint64_t divisor) {
  if (area < SAMPLED_AREA || o.cells() < divisor) return 1;
  return std::min(o.cells() / divisor, static_cast<std::uint64_t>(o.height) / 3);
}

// Sampled rows see fewer cells, so the coverage demand drops with them.
float sampled_coverage(float min_coverage, std::uint64_t row_step) {
  return row_step >= 2 ? min_coverage * SAMPLED_COVERAGE : min_coverage;
}

// The fast path's sampled-row r of one offset; NaN when the offset is skipped.
float sampled_r(const Plane& search, const Plane& patch, std::int64_t x, std::int64_t y,
                std::uint64_t area, std::uint64_t divisor, float min_coverage) {
  const Overlap o = overlap_of(search, patch, x, y);
  if (overlap_too_small(o, min_coverage)) return std::numeric_limits<float>::quiet_NaN();
  const std::uint64_t d = row_step_for(o, area, divisor);
  const OverlapCells at = overlap_cells(search, patch, o, x, y);
  return masked_correlation_avx2(at.values, at.weights, at.patch, search.width, patch.width,
                                 static_cast<std::uint64_t>(o.width),
                                 static_cast<std::uint64_t>(o.height), d,
                                 sampled_coverage(min_coverage, d));
}

// Sampled-row r of a run of offsets for each row of offsets y0 .. y1 that has one.
class RunGrid {
 public:
  RunGrid() = default;
  RunGrid(std::size_t rows, std::uint64_t count)
      : count_(count), r_(rows * count), scored_(rows, 0) {}

  // The row's scores, or null when it is scored offset by offset.
  const float* row(std::int64_t index) const {
    const auto i = static_cast<std::size_t>(index);
    return i < scored_.size() && scored_[i] != 0 ? r_.data() + i * count_ : nullptr;
  }
  float* slot(std::size_t index) { return r_.data() + index * count_; }
  void mark_scored(std::size_t index) { scored_[index] = 1; }

 private:
  std::uint64_t count_ = 0;
  std::vector<float> r_;
  std::vector<std::uint8_t> scored_;
};

RunGrid score_runs(const Plane& search, const Plane& patch, std::int64_t run_lo,
                   std::uint64_t count, std::int64_t y0, std::int64_t y1, std::uint64_t area,
                   std::uint64_t divisor, float min_coverage) {
  const auto rows = static_cast<std::size_t>(y1 - y0 + 1);
  RunGrid grid(rows, count);
  std::vector<std::uint8_t> tried(rows, 0);
  DenseRunScorer scorer(search, patch, run_lo, count);
  for (std::int64_t y = y0; y <= y1; ++y) {
    const auto index = static_cast<std::size_t>(y - y0);
    if (tried[index] != 0) continue;
    tried[index] = 1;
    const Overlap o = overlap_of(search, patch, run_lo, y);
    if (overlap_too_small(o, min_coverage)) continue;
    const std::uint64_t d = row_step_for(o, area, divisor);
    const float coverage = sampled_coverage(min_coverage, d);
    // The row d further down shares all sampled search rows but one when both overlaps
    // start at their own row and are as high.
    const std::int64_t partner = y + static_cast<std::int64_t>(d);
    if (o.y == y && partner <= y1 && tried[index + d] == 0) {
      const Overlap next = overlap_of(search, patch, run_lo, partner);
      if (next.height == o.height && row_step_for(next, area, divisor) == d &&
          scorer.score_run_pair(y, static_cast<std::uint64_t>(o.height), d, coverage,
                                grid.slot(index), grid.slot(index + d))) {
        tried[index + d] = 1;
        grid.mark_scored(index);
        grid.mark_scored(index + d);
        continue;
      }
    }
    if (scorer.score_run(y, o.y, static_cast<std::uint64_t>(o.height), d, coverage,
                         grid.slot(index))) {
      grid.mark_scored(index);
    }
  }
  return grid;
}

}  // namespace

float apply_polarity(float r, std::int8_t polarity) {
  if (polarity == 1) return r;
  if (polarity == -1) return -r;
  return std::fabs(r);
}

std::optional<float> correlate_at_offset(const Plane& search, const Plane& patch, std::int32_t x,
                                         std::int32_t y, float min_coverage) {
  check_plane_size(search);
  check_plane_size(patch);
  const Overlap o = overlap_of(search, patch, x, y);
  if (overlap_too_small(o, min_coverage)) return std::nullopt;
  const OverlapCells at = overlap_cells(search, patch, o, x, y);
  return masked_correlation_exact(at.values, at.weights, at.patch, search.width, patch.width,
                                  static_cast<std::uint64_t>(o.width),
                                  static_cast<std::uint64_t>(o.height), 1, min_coverage);
}

CorrelationPeak search_correlation_window(const Plane& search, const Plane& patch, std::int32_t x0,
                                          std::int32_t x1, std::int32_t y0, std::int32_t y1,
                                          std::uint64_t stride, float min_coverage,
                                          std::int8_t polarity) {
  check_plane_size(search);
  check_plane_size(patch);
  const auto step = static_cast<std::int64_t>(std::max<std::uint64_t>(stride, 1));
  const bool fast = fast_kernels_available();
  const std::uint64_t area =
      std::min(search.width, patch.width) * std::min(search.height, patch.height);
  BestOffsets<FAST_CANDIDATES> candidates(fast && area >= SAMPLED_AREA ? FAST_CANDIDATES : 1);
  const std::uint64_t divisor =
      search.width < NARROW_SEARCH_WIDTH ? NARROW_ROW_DIVISOR : WIDE_ROW_DIVISOR;

  // Offsets one column apart at which the patch lies within the search plane's columns
  // share their overlap's shape: the fast path scores them as runs, row by row, before the
  // scan (in pairs of rows where it can).
  const std::int64_t run_lo = std::max<std::int64_t>(x0, 0);
  const std::int64_t run_hi = std::min<std::int64_t>(
      x1, static_cast<std::int64_t>(search.width) - static_cast<std::int64_t>(patch.width));
  const bool use_runs = fast && step == 1 && area >= SAMPLED_AREA && run_hi >= run_lo &&
                        static_cast<std::uint64_t>(run_hi - run_lo + 1) >= MIN_RUN_LENGTH;
  RunGrid runs;
  if (use_runs) {
    runs = score_runs(search, patch, run_lo, static_cast<std::uint64_t>(run_hi - run_lo + 1), y0,
                      y1, area, divisor, min_coverage);
  }

  for (std::int64_t y = y0; y <= y1; y += step) {
    const float* run_r = runs.row(y - y0);
    for (std::int64_t x = x0; x <= x1; x += step) {
      float r;
      if (fast) {
        r = run_r && x >= run_lo && x <= run_hi
                ? run_r[x - run_lo]
                : sampled_r(search, patch, x, y, area, divisor, min_coverage);
        if (!std::isfinite(r)) continue;
      } else {
        const std::optional<float> exact =
            correlate_at_offset(search, patch, static_cast<std::int32_t>(x),
                                static_cast<std::int32_t>(y), min_coverage);
        if (!exact) continue;
        r = *exact;
      }
      candidates.offer(apply_polarity(r, polarity), x, y);
    }
  }

  BestPeak best(polarity);
  for (const RankedOffset& candidate : candidates) {
    const auto x = static_cast<std::int32_t>(candidate.x);
    const auto y = static_cast<std::int32_t>(candidate.y);
    if (const std::optional<float> r = correlate_at_offset(search, patch, x, y, min_coverage)) {
      best.offer(*r, x, y);
    }
  }
  return best.peak();
}

}  // namespace zn
