/*
 * Finds the best placement of a terrain template on a query plane by trying the scales one after
 * another. For each scale the template raster is resampled to a patch, stripped of its local mean
 * and slid over the query by correlation, and the highest peak is kept. Scale and position are
 * answered as fractions of the query's size.
 */
#include "tabmap/template_matchers.hpp"

#include <algorithm>
#include <cmath>

#include "core/correlation.hpp"
#include "core/internal_error.hpp"
#include "core/local_mean.hpp"
#include "core/numeric.hpp"
#include "core/plane_resample.hpp"

namespace zn {
namespace {

constexpr std::int64_t MIN_PATCH_WIDTH = 8;
constexpr std::int64_t MIN_PATCH_HEIGHT = 6;
constexpr std::size_t PATCH_HIGH_PASS_RADIUS = 2;
constexpr float MIN_OVERLAP_SHARE = 0.3f;
constexpr std::int64_t DENSE_STRIDE_CELLS = 2401;  // patches this large are searched at stride 2
constexpr float MIN_COVERAGE_SHARE = 0.5f;

// Negative values become 0, which the minimum patch size then rejects.
std::int64_t round_cells(float v) {
  return std::max<std::int64_t>(saturating_cast<std::int64_t>(std::round(v)), 0);
}

// Measured on the shorter side, so a patch larger than the query is held to a share of the query.
// The fraction is cut off: 25 cells on a query of 120 give 7.5, hence 7.
std::int32_t overlap_cells(std::int64_t patch, std::size_t query) {
  return static_cast<std::int32_t>(MIN_OVERLAP_SHARE *
                                   static_cast<float>(std::min<std::int64_t>(patch, query)));
}

}  // namespace

MatchCandidate match_template_scales(const Plane& query, float valid_cells,
                                     const TerrainTemplate& terrain, std::size_t template_index,
                                     std::span<const float> scales, PlaneKind kind,
                                     std::int8_t polarity, const CancelFlag& cancel) {
  // Any kind but luminance reads the feature raster here; the overload taking only an index
  // rejects none first.
  const std::vector<float>& raster =
      kind == PlaneKind::luminance ? terrain.luminance : terrain.feature;
  const auto qw = static_cast<std::int32_t>(query.width);
  const auto qh = static_cast<std::int32_t>(query.height);
  MatchCandidate best;
  for (const float s : scales) {
    if (cancel.is_cancelled()) return {};
    // The scale is the patch width as a share of the query width. The height follows from the
    // rounded width: 0.5 on a query 200 wide gives 100, and an aspect of 2 then gives 50.
    const std::int64_t t = round_cells(s * static_cast<float>(query.width));
    const std::int64_t h = round_cells(static_cast<float>(t) / height_aspect(terrain));
    if (t < MIN_PATCH_WIDTH || h < MIN_PATCH_HEIGHT) continue;
    const auto tw = static_cast<std::size_t>(t);
    const auto th = static_cast<std::size_t>(h);
    const Plane patch = remove_local_mean(
        resample_plane_window(raster, terrain.width, terrain.height, tw, th, 0, tw, 0, th),
        PATCH_HIGH_PASS_RADIUS);
    const std::int32_t gx = overlap_cells(t, query.width);
    const std::int32_t gy = overlap_cells(h, query.height);
    const std::uint64_t stride = t * h < DENSE_STRIDE_CELLS ? 1 : 2;
    // Capped by the patch area, so a small patch is not asked for more cells than it has: with
    // 3000 valid cells and a patch of 2000, 1000 are required.
    const float coverage = MIN_COVERAGE_SHARE * std::min(valid_cells, static_cast<float>(t * h));
    // The patch may hang over each edge as long as the minimum overlap remains. A 50-wide patch on
    // a 120-wide query has gx 15, so x runs from -35 to 105, and both ends share 15 columns.
    const CorrelationPeak peak = search_correlation_window(
        query, patch, gx - static_cast<std::int32_t>(t), qw - gx, gy - static_cast<std::int32_t>(h),
        qh - gy, stride, coverage, polarity);
    if (peak.found == 0) continue;
    // In this negated form a NaN score cannot replace an earlier best.
    if (best.kind != PlaneKind::none && !(peak.score > best.score)) continue;
    best = {template_index,
            s,
            static_cast<float>(peak.x) / static_cast<float>(query.width),
            static_cast<float>(peak.y) / static_cast<float>(query.height),
            peak.score,
            peak.raw,
            kind};
  }
  return best;
}

MatchCandidate match_template_scales(const Plane& query, float valid_cells,
                                     std::size_t template_index, std::span<const float> scales,
                                     PlaneKind kind, std::int8_t polarity,
                                     const CancelFlag& cancel) {
  if (kind == PlaneKind::none) internal_error("template matcher: no such template plane");
  return match_template_scales(query, valid_cells, template_at(template_index), template_index,
                               scales, kind, polarity, cancel);
}

}  // namespace zn
