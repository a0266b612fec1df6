/*
 * Slides a patch over a search plane and looks for the position with the best normalised
 * correlation, using only the patch cells of non-zero weight. The patch is first flattened into
 * values with offsets into the search plane, and the window is cut so that the patch stays inside
 * the plane; the scoring relies on this and checks no bounds. Larger windows are ranked by an
 * estimate from a few samples, and the best positions are scored again exactly. Other windows, and
 * those where the estimate gives nothing usable, are scored exactly throughout.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/correlation.hpp"
#include "core/correlation_ranking.hpp"
#include "core/plane_checks.hpp"
#include "kernels/cpu_dispatch.hpp"

namespace zn {
namespace {

// A patch with fewer valid cells than this share of its area is not searched.
constexpr double MIN_VALID_SHARE = 0.3;
// The fast path ranks positions by this many samples, then re-scores the best few.
constexpr std::size_t RANKING_SAMPLES = 96;
constexpr std::size_t RANKED_CANDIDATES = 12;
// Windows below either limit are searched exactly: 16 x 14 has enough columns but only 224
// positions.
constexpr std::uint64_t MIN_FAST_COLUMNS = 16;
constexpr std::uint64_t MIN_FAST_POSITIONS = 240;

struct PatchSample {
  std::uint64_t offset;  // into the search plane, from the patch's top-left cell
  double value;
};

// The valid patch cells with the sums that every exact score needs.
struct PatchSamples {
  std::vector<PatchSample> samples;
  double sum = 0;
  double variance = 0;  // n x sum v^2 - (sum v)^2
};

// search_width must be the width of the plane that is searched later, since the offsets are steps
// through its rows: row 2, column 3 becomes 203 in a plane 100 wide.
PatchSamples collect_samples(const Plane& patch, std::size_t search_width) {
  PatchSamples out;
  double sum_sq = 0;
  for (std::size_t row = 0; row < patch.height; ++row) {
    for (std::size_t col = 0; col < patch.width; ++col) {
      const std::size_t cell = row * patch.width + col;
      // The weight only decides whether a cell takes part; all cells that do count equally.
      if (patch.weights[cell] == 0.0f) continue;
      const double v = patch.values[cell];
      out.samples.push_back({row * search_width + col, v});
      out.sum += v;
      sum_sq += v * v;
    }
  }
  const auto n = static_cast<double>(out.samples.size());
  // This is n squared times the usual variance: values 1 and 3 give 2 * 10 - 4 * 4 = 4.
  // exact_sparse_r scales its own terms the same way, so the factor cancels.
  out.variance = n * sum_sq - out.sum * out.sum;
  return out;
}

// Exact r over all samples at the search cell `origin`; none when the search side is flat.
std::optional<float> exact_sparse_r(const Plane& search, const PatchSamples& patch,
                                    std::size_t origin) {
  double su = 0, suu = 0, suv = 0;
  for (const PatchSample& s : patch.samples) {
    const double u = search.values[origin + s.offset];
    su += u;
    suu += u * u;
    suv += u * s.value;
  }
  const auto n = static_cast<double>(patch.samples.size());
  const double variance = n * suu - su * su;
  if (variance <= 1e-9) return std::nullopt;
  // Pearson's r from raw sums. The patch's variance is not tested here, because
  // sparse_correlation_search has already turned away flat patches. The search plane's weights are
  // not consulted, so its masked cells count with the values they hold.
  return static_cast<float>((n * suv - su * patch.sum) / std::sqrt(variance * patch.variance));
}

// Inclusive bounds for the patch's top-left cell. Bounds 0 to 10 with stride 2 make 6 columns. The
// counts need hi >= lo and a stride of at least 1, which sparse_correlation_search ensures before
// using them.
struct Window {
  std::int64_t x_lo, x_hi, y_lo, y_hi, stride;
  std::uint64_t columns() const { return static_cast<std::uint64_t>((x_hi - x_lo) / stride + 1); }
  std::uint64_t rows() const { return static_cast<std::uint64_t>((y_hi - y_lo) / stride + 1); }
};

void score_exactly(const Plane& search, const PatchSamples& patch, std::int64_t x, std::int64_t y,
                   BestPeak& best) {
  const std::size_t origin =
      static_cast<std::size_t>(y) * search.width + static_cast<std::size_t>(x);
  // A position where the search side is flat has no r and is not offered at all.
  if (const std::optional<float> r = exact_sparse_r(search, patch, origin)) best.offer(*r, x, y);
}

CorrelationPeak exact_search(const Plane& search, const PatchSamples& patch, const Window& w,
                             std::int8_t polarity) {
  BestPeak best(polarity);
  for (std::int64_t y = w.y_lo; y <= w.y_hi; y += w.stride) {
    for (std::int64_t x = w.x_lo; x <= w.x_hi; x += w.stride)
      score_exactly(search, patch, x, y, best);
  }
  return best.peak();
}

// 96 samples spread over the list by a fixed interleaving rule (which repeats some cells
// of short lists), their values made zero-mean. None when an offset needs more than 32 bits.
std::optional<std::vector<SparseSample>> ranking_samples(const PatchSamples& patch) {
  const std::uint64_t n = patch.samples.size();
  std::vector<SparseSample> chosen(RANKING_SAMPLES);
  double sum = 0;
  for (std::uint64_t k = 0; k < RANKING_SAMPLES; ++k) {
    // The list is cut into 96 equal parts; k picks the part and m the place within it, and 37
    // shares no factor with 96, so each place is used once. With n = 960, k = 0 has m = 17 and
    // takes sample 1, and k = 1 has m = 54 and takes sample 15. The index stays below n because 96
    // * k + m is at most 9215.
    const std::uint64_t m = (37 * k + 17) % RANKING_SAMPLES;
    const PatchSample& s =
        patch.samples[(RANKING_SAMPLES * k + m) * n / (RANKING_SAMPLES * RANKING_SAMPLES)];
    if (s.offset > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    chosen[k] = {static_cast<std::uint32_t>(s.offset), static_cast<float>(s.value)};
    sum += static_cast<double>(chosen[k].weight);
  }
  // The mean is that of the chosen samples, not of the whole patch, so that these weights sum to
  // about zero and a constant brightness in the search plane cancels out.
  const auto mean = static_cast<float>(sum / static_cast<double>(RANKING_SAMPLES));
  for (SparseSample& s : chosen) s.weight -= mean;
  return chosen;
}

// None when no response was usable.
std::optional<CorrelationPeak> fast_search(const Plane& search, const PatchSamples& patch,
                                           const Window& w, std::int8_t polarity) {
  const std::optional<std::vector<SparseSample>> samples = ranking_samples(patch);
  if (!samples) return std::nullopt;
  const std::uint64_t columns = w.columns();
  const std::uint64_t rows = w.rows();
  std::vector<float> responses(columns * rows);
  const std::size_t first =
      static_cast<std::size_t>(w.y_lo) * search.width + static_cast<std::size_t>(w.x_lo);
  sparse_correlation_avx2(search.values.data() + first, search.width, samples->data(),
                          samples->size(), static_cast<std::int32_t>(w.stride), columns, rows,
                          responses.data());

  BestOffsets<RANKED_CANDIDATES> ranked(RANKED_CANDIDATES);
  for (std::size_t i = 0; i < responses.size(); ++i) {
    const float score = apply_polarity(responses[i], polarity);
    // Positions without a finite response are not ranked. The index runs along rows: with 20
    // columns, stride 2 and x_lo = 4, response 45 is row 2, column 5, so x = 14.
    if (std::isfinite(score)) {
      ranked.offer(score, w.x_lo + w.stride * static_cast<std::int64_t>(i % columns),
                   w.y_lo + w.stride * static_cast<std::int64_t>(i / columns));
    }
  }
  std::vector<RankedOffset> offsets(ranked.begin(), ranked.end());
  if (offsets.empty()) return std::nullopt;
  // Back to the row order of exact_search, so that positions with equal exact scores reach
  // BestPeak in the same order on both paths.
  std::sort(offsets.begin(), offsets.end(), [](const RankedOffset& a, const RankedOffset& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  BestPeak best(polarity);
  // The estimate only selects positions; the peak's score comes from the exact r.
  for (const RankedOffset& o : offsets) score_exactly(search, patch, o.x, o.y, best);
  return best.peak();
}

}  // namespace

CorrelationPeak sparse_correlation_search(const Plane& search, const Plane& patch, std::int32_t x0,
                                          std::int32_t x1, std::int32_t y0, std::int32_t y1,
                                          std::int32_t stride, std::int8_t polarity) {
  check_plane_size(search);
  check_plane_size(patch);
  const PatchSamples samples = collect_samples(patch, search.width);
  const double area = static_cast<double>(patch.width) * static_cast<double>(patch.height);
  // A 20 x 10 patch needs 60 valid cells. The variance test also protects the division in
  // exact_sparse_r.
  if (MIN_VALID_SHARE * area > static_cast<double>(samples.samples.size()) ||
      samples.variance <= 1e-9) {
    return {};
  }
  // Signed bounds: a patch larger than the plane leaves an empty window, not a wrapped one.
  const Window w{std::max<std::int64_t>(x0, 0),
                 std::min<std::int64_t>(x1, static_cast<std::int64_t>(search.width) -
                                                static_cast<std::int64_t>(patch.width)),
                 std::max<std::int64_t>(y0, 0),
                 std::min<std::int64_t>(y1, static_cast<std::int64_t>(search.height) -
                                                static_cast<std::int64_t>(patch.height)),
                 std::max<std::int64_t>(stride, 1)};
  if (w.x_hi < w.x_lo || w.y_hi < w.y_lo) return {};

  // fast_search calls the AVX2 kernel without a test of its own, so the availability check must
  // come first. A list shorter than the ranking's sample count would have to repeat cells.
  const bool fast = fast_kernels_available() && w.stride <= 2 && w.columns() >= MIN_FAST_COLUMNS &&
                    samples.samples.size() >= RANKING_SAMPLES &&
                    w.rows() * w.columns() >= MIN_FAST_POSITIONS;
  if (fast) {
    // An empty answer means that no estimate could be made, not that there is no peak, so the
    // exact search still runs.
    if (std::optional<CorrelationPeak> peak = fast_search(search, samples, w, polarity))
      return *peak;
  }
  return exact_search(search, samples, w, polarity);
}

}  // namespace zn
