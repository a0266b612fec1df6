/*
 * Searches for the minimap cheaply on the context's coarse planes and lets the full match decide.
 * The minimap is reduced once to a small ring, which is spread over the cells of every size and
 * correlated with the half or quarter plane. The peaks of all sizes are converted to template
 * units, pooled and sorted by score. A leading peak survives only if no rival at another place or
 * of a clearly different size scores nearly as well. The survivor is then matched at full
 * resolution, at its own size and, if that is not convincing, at the neighbouring sizes.
 */
#include "minimap/tab_map_ring_search.hpp"

#include <algorithm>
#include <cmath>

#include "core/luma_grid.hpp"
#include "core/numeric.hpp"
#include "kernels/sparse_correlation.hpp"

namespace zn {
namespace {

constexpr std::size_t RING_CELLS = 12;
// Squared distances from the grid's centre in ring cells: radii of 1.5 and 5.28, where the grid's
// half side is 6.
constexpr float RING_INNER_D2 = 2.25f;
constexpr float RING_OUTER_D2 = 27.878397f;
constexpr std::size_t ARROW_FIRST = 4;  // the player arrow's block, rows and columns 4 to 7
constexpr std::size_t ARROW_LAST = 7;
constexpr std::uint64_t QUARTER_PLANE_FROM_SIZE = 32;
constexpr std::uint64_t MIN_LEVEL_CELLS = 5;
// The ring and the arrow block leave at most 72 of the 144 cells, so a third of those may be
// invalid before a size is given up.
constexpr std::size_t MIN_SAMPLES = 48;
constexpr std::uint64_t MIN_KERNEL_COLUMNS = 16;
constexpr float PEAK_MIN_SCORE = 0.56f;
constexpr float EXPECTED_WINDOW = 0.055f;  // of the cells per unit, either way
constexpr float PEAK_SEPARATION = 0.3f;    // of the size
constexpr float NEAR_DISTANCE = 0.28f;     // of the first peak's size
constexpr float NEAR_SCORE_DROP = 0.05f;
constexpr std::size_t NARROW_MARGIN_NEAR_COUNT = 3;
constexpr float NARROW_MARGIN_MIN_SCORE = 0.88f;
constexpr float NARROW_PLACE_MARGIN = 0.055f;
constexpr float WIDE_PLACE_MARGIN = 0.09f;
constexpr float RIVAL_SCALE_MARGIN = 0.06f;
constexpr float SCALE_RATIO_MIN = 0.69f;
constexpr float SCALE_RATIO_MAX = 1.45f;
constexpr float RING_ACCEPT = 0.78f;
constexpr std::int32_t CONFIRM_MARGIN = 3;
constexpr float CONFIRM_AT_SIZE = 0.93f;
constexpr float CONFIRM_AT_NEIGHBOUR = 0.86f;

struct Centre {
  float x = 0;
  float y = 0;
};

struct Scored {
  float score = 0;
  Centre centre;
};

float separation(Centre a, Centre b) { return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)); }

Plane ring_template(const RgbaImage& minimap) {
  Plane ring = frame_to_luma_grid(minimap, RING_CELLS, RING_CELLS);
  for (std::size_t i = 0; i < RING_CELLS; ++i) {
    for (std::size_t j = 0; j < RING_CELLS; ++j) {
      // Distance of the cell's middle from the grid's centre, from -5.5 to 5.5.
      const float di = static_cast<float>(i) + 0.5f - 6.0f;
      const float dj = static_cast<float>(j) + 0.5f - 6.0f;
      const float d2 = di * di + dj * dj;
      const bool arrow = i >= ARROW_FIRST && i <= ARROW_LAST && j >= ARROW_FIRST && j <= ARROW_LAST;
      if (d2 < RING_INNER_D2 || d2 > RING_OUTER_D2 || arrow) ring.weights[i * RING_CELLS + j] = 0;
    }
  }
  return ring;
}

// The ring's cells spread over n x n level cells, as zero-mean unit-norm weights; none when
// too few cells are valid or the ring is flat.
std::optional<std::vector<SparseSample>> ring_samples(const Plane& ring, std::uint64_t n,
                                                      std::uint64_t level_width) {
  std::vector<SparseSample> samples;
  for (std::uint64_t i = 0; i < RING_CELLS; ++i) {
    for (std::uint64_t j = 0; j < RING_CELLS; ++j) {
      if (ring.weights[i * RING_CELLS + j] == 0) continue;
      // The middle of ring cell j falls on cell (2j + 1) * n / 24 of the n. For n = 8 the first
      // maps to 0 and the last to 23 * 8 / 24 = 7, so a sample stays within the n x n square.
      // Below 12 cells several ring cells share one level cell, and each keeps its own sample.
      const std::uint64_t offset = (2 * j + 1) * n / 24 + level_width * ((2 * i + 1) * n / 24);
      samples.push_back({static_cast<std::uint32_t>(offset), ring.values[i * RING_CELLS + j]});
    }
  }
  if (samples.size() < MIN_SAMPLES) return std::nullopt;
  float sum = 0;
  for (const SparseSample& s : samples) sum += s.weight;
  const float mean = sum / static_cast<float>(samples.size());
  float s2 = 0;
  for (SparseSample& s : samples) {
    // Removing the mean makes a constant brightness offset cancel in the weighted sum, and the
    // division by the norm below removes the minimap's own contrast.
    s.weight -= mean;
    s2 += s.weight * s.weight;
  }
  // Guards the division by the norm against a nearly flat ring, and the negated form rejects NaN
  // as well.
  if (!(s2 >= 1.0f)) return std::nullopt;
  const float norm = std::sqrt(s2);
  for (SparseSample& s : samples) s.weight /= norm;
  return samples;
}

void add_size_peaks(const TabMapContext& context, const Plane& ring, std::uint64_t r,
                    std::optional<ExpectedPoint> expected, std::vector<RingPeak>& peaks) {
  const Plane& base = context.planes[0];
  // Sizes are given in level-0 cells. A size of 20 is searched as 10 cells on the half plane and a
  // size of 40 as 10 cells on the quarter plane, so the cost per place stays small.
  const Plane& level = r < QUARTER_PLANE_FROM_SIZE ? context.planes[1] : context.planes[2];
  if (level.width == 0 || level.height == 0) return;
  // The real ratio of the planes, which differs slightly from 2 or 4 when the division left a
  // remainder: 361 columns halve to 180, a ratio of 2.006.
  const float qx = static_cast<float>(base.width) / static_cast<float>(level.width);
  const float qy = static_cast<float>(base.height) / static_cast<float>(level.height);
  const auto n = saturating_cast<std::uint64_t>(std::round(static_cast<float>(r) / qx));
  if (n < MIN_LEVEL_CELLS || n >= std::min(level.width, level.height)) return;
  const std::optional<std::vector<SparseSample>> samples = ring_samples(ring, n, level.width);
  if (!samples) return;
  // The number of top-left places where the patch still fits: 90 columns and n = 10 give 81. The
  // test of n above keeps both counts from wrapping.
  const std::uint64_t columns = level.width - n + 1;
  const std::uint64_t rows = level.height - n + 1;
  if (columns < MIN_KERNEL_COLUMNS) return;
  std::vector<float> response(columns * rows);
  // The sample offsets were computed with level.width as the row length, so the kernel must step
  // through the same plane with the same width.
  sparse_correlation_avx2(level.values.data(), level.width, samples->data(), samples->size(), 1,
                          columns, rows, response.data());

  const float sx = context.cells_per_unit_x;
  const float sy = context.cells_per_unit_y;
  const float window = EXPECTED_WINDOW * sx;
  const float apart = PEAK_SEPARATION * static_cast<float>(r);
  const float half = static_cast<float>(n) / 2;
  Scored best;
  Scored second;
  for (std::uint64_t row = 0; row < rows; ++row) {
    for (std::uint64_t column = 0; column < columns; ++column) {
      const float v = response[row * columns + column];
      if (!std::isfinite(v) || v < PEAK_MIN_SCORE) continue;
      // Centres are kept in level-0 cells, so that peaks from both planes can be compared with
      // each other and with the expected point.
      const Centre c{(static_cast<float>(column) + half) * qx,
                     (static_cast<float>(row) + half) * qy};
      if (expected && (std::abs(c.x - (expected->x * sx + context.origin_x)) > window ||
                       std::abs(c.y - (expected->y * sy + context.origin_y)) > window)) {
        continue;
      }
      // The second score does not exceed the best, so a value not above the second changes
      // neither.
      if (!(v > second.score)) continue;
      if (v > best.score) {
        // The old best moves down to second only when it lies elsewhere. For size 40 the limit is
        // 12 cells: a better value 4 cells away replaces the best as part of the same peak, while
        // one 20 cells away makes the old best the second.
        if (separation(best.centre, c) > apart) second = best;
        best = {v, c};
      } else if (separation(best.centre, c) > apart) {
        second = {v, c};
      }
    }
  }
  for (const Scored& s : {best, second}) {
    // Slots that were not filled still hold score 0 and drop out here.
    if (s.score < PEAK_MIN_SCORE) continue;
    peaks.push_back(
        {r, s.score, (s.centre.x - context.origin_x) / sx, (s.centre.y - context.origin_y) / sy});
  }
}

// Measured in level-0 cells, so that it can be compared with a share of a peak's size.
float peak_distance(const RingPeak& a, const RingPeak& b, const TabMapContext& context) {
  return std::hypot((a.x - b.x) * context.cells_per_unit_x, (a.y - b.y) * context.cells_per_unit_y);
}

// The size is passed apart from the peak, because ring_search also tries neighbouring sizes at the
// same place.
MatchCandidate confirm_at(const TabMapContext& context, const RgbaImage& minimap,
                          std::uint64_t size, const RingPeak& peak) {
  return match_minimap_in_tab_map(context, minimap, size,
                                  ExpectedPoint{peak.x, peak.y, CONFIRM_MARGIN}, std::nullopt);
}

}  // namespace

std::vector<RingPeak> find_ring_peaks(const TabMapContext& context, const RgbaImage& minimap,
                                      std::span<const std::uint64_t> sizes,
                                      std::optional<ExpectedPoint> expected) {
  const Plane ring = ring_template(minimap);
  std::vector<RingPeak> peaks;
  for (const std::uint64_t r : sizes) add_size_peaks(context, ring, r, expected, peaks);
  // Stability keeps equal scores in size order, and the descending order is what
  // unambiguous_ring_peak relies on.
  std::ranges::stable_sort(peaks, std::ranges::greater{}, &RingPeak::score);
  return peaks;
}

std::optional<RingPeak> unambiguous_ring_peak(std::span<const RingPeak> peaks,
                                              const TabMapContext& context) {
  if (peaks.empty()) return std::nullopt;
  const RingPeak& p0 = peaks.front();
  const float near = NEAR_DISTANCE * static_cast<float>(p0.size);
  std::size_t near_count = 0;
  for (const RingPeak& p : peaks) {
    // The scores descend, so no later peak can count either.
    if (p.score < p0.score - NEAR_SCORE_DROP) break;
    // The first peak counts itself, so a count of 3 needs two others that agree with it.
    if (peak_distance(p, p0, context) <= near) ++near_count;
  }
  // Agreement between peaks earns a smaller margin. With a first peak of 0.90, a distant rival of
  // 0.83 blocks it under the wide margin (limit 0.81) but not under the narrow one (limit 0.845).
  const float margin = p0.score >= NARROW_MARGIN_MIN_SCORE && near_count >= NARROW_MARGIN_NEAR_COUNT
                           ? NARROW_PLACE_MARGIN
                           : WIDE_PLACE_MARGIN;
  for (const RingPeak& p : peaks.subspan(1)) {
    if (p.score >= p0.score - margin && peak_distance(p, p0, context) > near) return std::nullopt;
    // A rival in size counts even at the same place: against a first peak of size 40, one below
    // 27.6 or above 58 cells blocks it if it scores within 0.06.
    const float ratio = static_cast<float>(p.size) / static_cast<float>(p0.size);
    if (p.score >= p0.score - RIVAL_SCALE_MARGIN &&
        (ratio < SCALE_RATIO_MIN || ratio > SCALE_RATIO_MAX)) {
      return std::nullopt;
    }
  }
  if (p0.score < RING_ACCEPT) return std::nullopt;
  return p0;
}

MatchCandidate ring_search(const TabMapContext& context, const RgbaImage& minimap,
                           std::span<const std::uint64_t> sizes,
                           std::optional<ExpectedPoint> expected) {
  const std::vector<RingPeak> peaks = find_ring_peaks(context, minimap, sizes, expected);
  const std::optional<RingPeak> p0 = unambiguous_ring_peak(peaks, context);
  if (!p0) return {};
  MatchCandidate m = confirm_at(context, minimap, p0->size, *p0);
  // The neighbours are tried only after a match at the peak's own size, whatever its score.
  if (m.kind == PlaneKind::none) return {};
  if (m.score >= CONFIRM_AT_SIZE) return m;
  const auto at = std::ranges::find(sizes, p0->size);
  if (at == sizes.end()) return {};
  const auto index = static_cast<std::size_t>(at - sizes.begin());
  for (const std::size_t neighbour : {index - 1, index + 1}) {
    // index - 1 wraps to a huge value for the first size.
    if (neighbour >= sizes.size()) continue;
    const MatchCandidate other = confirm_at(context, minimap, sizes[neighbour], *p0);
    // A neighbour must score strictly higher, so a tie keeps the peak's own size.
    if (other.kind != PlaneKind::none && other.score > m.score) m = other;
  }
  return m.score >= CONFIRM_AT_NEIGHBOUR ? m : MatchCandidate{};
}

}  // namespace zn
