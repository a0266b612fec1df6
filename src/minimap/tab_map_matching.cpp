#include "minimap/tab_map_matching.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/correlation.hpp"
#include "core/numeric.hpp"

namespace zn {
namespace {

// Bounds in 64 bits: an expected point far off the plane saturates to the ends of the i32
// range, and the margin or the exclusion must not wrap it round.
struct Span {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
};

std::int32_t to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

CorrelationPeak search_span(const Plane& plane, const Plane& patch, Span x, Span y,
                            std::int32_t stride) {
  if (x.hi < x.lo || y.hi < y.lo) return {};
  return sparse_correlation_search(plane, patch, to_i32(x.lo), to_i32(x.hi), to_i32(y.lo),
                                   to_i32(y.hi), stride, POLARITY_AS_IS);
}

// Four bands around the excluded square, left, right, top, bottom; a later band wins a tie.
CorrelationPeak search_around(const Plane& plane, const Plane& patch, Span x, Span y,
                              std::int32_t stride, ExcludedSquare excluded) {
  const auto q = static_cast<std::int64_t>(std::ceil(0.375 * static_cast<double>(patch.width)));
  const std::int64_t ex = excluded.x;
  const std::int64_t ey = excluded.y;
  const Span middle{std::max(x.lo, ex - q + 1), std::min(x.hi, ex + q - 1)};
  const CorrelationPeak bands[] = {
      search_span(plane, patch, {x.lo, std::min(x.hi, ex - q)}, y, stride),
      search_span(plane, patch, {std::max(x.lo, ex + q), x.hi}, y, stride),
      search_span(plane, patch, middle, {y.lo, std::min(y.hi, ey - q)}, stride),
      search_span(plane, patch, middle, {std::max(y.lo, ey + q), y.hi}, stride),
  };
  CorrelationPeak best;
  for (const CorrelationPeak& peak : bands) {
    if (peak.found != 0 && (best.found == 0 || !(best.score > peak.score))) best = peak;
  }
  return best;
}

}  // namespace

MatchCandidate search_tab_map_patch(const TabMapContext& context, const Plane& patch,
                                    std::optional<ExpectedPoint> expected,
                                    std::optional<ExcludedSquare> excluded) {
  const Plane& plane = context.planes[0];
  const float half = static_cast<float>(patch.width) * 0.5f;
  const float sx = context.cells_per_unit_x;
  const float sy = context.cells_per_unit_y;
  Span x{0, static_cast<std::int64_t>(plane.width)};
  Span y{0, static_cast<std::int64_t>(plane.height)};
  std::int32_t stride = 2;
  if (expected) {
    const std::int64_t cx = saturating_cast<std::int32_t>(std::round(expected->x * sx + context.origin_x - half));
    const std::int64_t cy = saturating_cast<std::int32_t>(std::round(expected->y * sy + context.origin_y - half));
    x = {cx - expected->margin, cx + expected->margin};
    y = {cy - expected->margin, cy + expected->margin};
    stride = 1;
  }
  const CorrelationPeak peak = excluded ? search_around(plane, patch, x, y, stride, *excluded)
                                        : search_span(plane, patch, x, y, stride);
  if (peak.found == 0) return {};
  MatchCandidate c;
  c.template_index = context.template_index;
  c.scale = static_cast<float>(patch.width) / sx;
  c.x = (static_cast<float>(peak.x) + half - context.origin_x) / sx;
  c.y = (static_cast<float>(peak.y) + half - context.origin_y) / sy;
  c.score = peak.score;
  c.raw = peak.raw;
  c.kind = PlaneKind::luminance;
  return c;
}

}  // namespace zn
