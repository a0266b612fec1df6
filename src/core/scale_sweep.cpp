/*
 * Re-scores a placement at several scales and keeps the best one. plan_sweep picks the raster to
 * resample and works out the size, place and useful part of it for each scale; each step is then
 * resampled, high-passed and correlated over small shifts. Positions are counted in three frames:
 * query cells, cells of the whole resampled raster with its border, and cells of the window cut
 * from that raster. The border sizes and the window's begin values convert between them, so the
 * planning, the search and the final conversion must agree on their signs.
 */
#include "core/scale_sweep.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/local_mean.hpp"
#include "core/numeric.hpp"
#include "core/plane_resample.hpp"

namespace zn {
namespace {

constexpr std::int64_t MIN_STEP_WIDTH = 8;
constexpr std::int64_t MIN_STEP_HEIGHT = 6;

// Round half away from zero; negative values become 0.
std::int64_t cell_count(float value) {
  return std::max<std::int64_t>(0, saturating_cast<std::int32_t>(std::round(value)));
}

// Stretches the border by the same ratio as the template's own area: size 60, border 16 and
// own_size 40 give 60 * 16 / 40 = 24 cells.
std::int64_t border_cells(std::int64_t size, std::size_t border, std::size_t own_size) {
  if (border == 0) return 0;
  return static_cast<std::int64_t>(std::round(
      static_cast<double>(size) * static_cast<double>(border) / static_cast<double>(own_size)));
}

// Dividing by steps - 1 puts the last step exactly on the upper end: spread 0.1 in 5 steps gives
// 0.9, 0.95, 1.0, 1.05 and 1.1. The early return keeps a single step from dividing by 0.
float step_factor(float spread, std::uint64_t steps, std::uint64_t k) {
  if (steps < 2) return 1.0f;
  return (1.0f - spread) + 2.0f * spread * static_cast<float>(k) / static_cast<float>(steps - 1);
}

// Only the tile holds the terrain around the template's area, which a query of a large
// luminance candidate may show.
SweepSource sweep_source(const TerrainTemplate& terrain, const ContextTile* tile, PlaneKind kind,
                         float scale) {
  if (kind == PlaneKind::luminance && scale > CONTEXT_TILE_MIN_SCALE && tile != nullptr) {
    return {tile->values, tile->width, tile->height, CONTEXT_BORDER};
  }
  const auto& values = kind == PlaneKind::feature ? terrain.feature : terrain.luminance;
  return {values, terrain.width, terrain.height, 0};
}

std::optional<SweepStep> plan_sweep_step(const SweepSource& source, float centre_x, float centre_y,
                                         float aspect, float scale, std::size_t query_width,
                                         std::size_t query_height, std::int32_t radius) {
  SweepStep step;
  step.scale = scale;
  step.width = cell_count(scale * static_cast<float>(query_width));
  // The height follows from the rounded width, not from the scale, so that the resampled area
  // keeps the template's proportions as closely as whole cells allow.
  step.height = cell_count(static_cast<float>(step.width) / aspect);
  if (step.width < MIN_STEP_WIDTH || step.height < MIN_STEP_HEIGHT) return std::nullopt;
  step.border_x = border_cells(step.width, source.border, source.width - 2 * source.border);
  step.border_y = border_cells(step.height, source.border, source.height - 2 * source.border);
  // Half the size is taken off the centre before rounding: centre 100 and width 61 give 69.5, so
  // the left edge lands on cell 70.
  step.x =
      saturating_cast<std::int32_t>(std::round(centre_x - static_cast<float>(step.width) / 2.0f));
  step.y =
      saturating_cast<std::int32_t>(std::round(centre_y - static_cast<float>(step.height) / 2.0f));

  // The high-pass of the window reads 5 cells past what the shift search can overlap.
  const std::int64_t reach = std::int64_t{radius} + 5;
  const std::int64_t full_width = step.width + 2 * step.border_x;
  const std::int64_t full_height = step.height + 2 * step.border_y;
  const auto wq = static_cast<std::int64_t>(query_width);
  const auto hq = static_cast<std::int64_t>(query_height);
  // Query cell q lies over raster column q - x + border_x, so the query's columns, widened by
  // reach on both sides, map to this range. For a query 200 wide, x = -20, no border and radius 2,
  // reach is 7 and the range is 13 to 227, cut at full_width.
  step.column_begin = std::clamp<std::int64_t>(step.border_x - step.x - reach, 0, full_width);
  step.column_end = std::clamp<std::int64_t>(wq + reach + step.border_x - step.x, 0, full_width);
  step.row_begin = std::clamp<std::int64_t>(step.border_y - step.y - reach, 0, full_height);
  step.row_end = std::clamp<std::int64_t>(hq + reach + step.border_y - step.y, 0, full_height);
  // A raster that lies wholly off the query has both ends clamped to the same edge, which shows up
  // here as an empty range.
  if (step.column_begin >= step.column_end || step.row_begin >= step.row_end) return std::nullopt;
  return step;
}

}  // namespace

SweepPlan plan_sweep(const TerrainTemplate& terrain, const ContextTile* tile, const Plane& query,
                     const MatchCandidate& candidate, float spread, std::uint64_t steps,
                     std::int32_t radius) {
  const auto wq = static_cast<float>(query.width);
  const auto hq = static_cast<float>(query.height);
  const float s = candidate.scale;
  const float aspect = height_aspect(terrain);
  // The template's centre stays where the candidate put it.
  const float centre_x = (candidate.x + s / 2.0f) * wq;
  // candidate.y is a fraction of the query's height, but the template's height derives from its
  // width, hence the two different factors.
  const float centre_y = candidate.y * hq + (s * wq / aspect) / 2.0f;
  // The source is chosen once, from the candidate's own scale, so all steps share it even where a
  // step's scale lies on the other side of the threshold. It only views the values, so their
  // storage must outlive the plan.
  SweepPlan plan{sweep_source(terrain, tile, candidate.kind, s),
                 static_cast<float>(valid_cell_count(query)),
                 {}};
  const std::uint64_t step_count = std::max<std::uint64_t>(steps, 1);
  for (std::uint64_t k = 0; k < step_count; ++k) {
    const float scale = step_factor(spread, steps, k) * s;
    if (auto step = plan_sweep_step(plan.source, centre_x, centre_y, aspect, scale, query.width,
                                    query.height, radius)) {
      plan.steps.push_back(*step);
    }
  }
  return plan;
}

// The size passed is that of the whole raster, border included, because the window's ranges are
// counted in its cells. The clamps in plan_sweep_step keep those ranges from being negative, which
// the casts rely on.
Plane resample_sweep_window(const SweepSource& source, const SweepStep& step) {
  const auto at = [](std::int64_t v) { return static_cast<std::size_t>(v); };
  return resample_plane_window(source.values, source.width, source.height,
                               at(step.width + 2 * step.border_x),
                               at(step.height + 2 * step.border_y), at(step.column_begin),
                               at(step.column_end), at(step.row_begin), at(step.row_end));
}

CorrelationPeak search_sweep_step(const Plane& query, const Plane& window, const SweepStep& step,
                                  float valid_query_cells, std::int32_t radius,
                                  std::int8_t polarity) {
  // Half of the smaller area is required: 3000 valid query cells and a 100 x 50 template give
  // 1500. The border is not part of the template's area here.
  const float min_coverage =
      0.5f * std::min(valid_query_cells, static_cast<float>(step.width * step.height));
  // The query cell under the window's top-left: the border moves it left and the columns cut off
  // move it right. With x = 10, border_x = 4 and column_begin = 6 it is 12.
  const std::int64_t x0 = step.x - step.border_x + step.column_begin;
  const std::int64_t y0 = step.y - step.border_y + step.row_begin;
  const auto offset = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  };
  return search_correlation_window(query, window, offset(x0 - radius), offset(x0 + radius),
                                   offset(y0 - radius), offset(y0 + radius), 1, min_coverage,
                                   polarity);
}

MatchCandidate sweep_candidate_scales(const TerrainTemplate& terrain, const ContextTile* tile,
                                      const Plane& query, const MatchCandidate& candidate,
                                      float spread, std::uint64_t steps, std::int32_t radius,
                                      std::int8_t polarity, const CancelFlag& cancel) {
  // Copying the candidate keeps its template; kind none marks the lack of a result until a step
  // scores. After a cancellation the other fields may come from a finished step, so kind has to be
  // read first.
  MatchCandidate best = candidate;
  best.kind = PlaneKind::none;
  if (candidate.kind == PlaneKind::none) return best;

  // Steps are checked for cancellation one by one, so a step under way finishes.
  const SweepPlan plan = plan_sweep(terrain, tile, query, candidate, spread, steps, radius);
  bool found = false;
  for (const SweepStep& step : plan.steps) {
    if (cancel.is_cancelled()) {
      best.kind = PlaneKind::none;
      return best;
    }
    // The high-pass follows the resampling so that its radius is counted in query cells at every
    // scale.
    const Plane window =
        remove_local_mean(resample_sweep_window(plan.source, step), SWEEP_HIGH_PASS_RADIUS);
    const CorrelationPeak peak =
        search_sweep_step(query, window, step, plan.valid_query_cells, radius, polarity);
    // The negated comparison also skips a NaN score once a peak is held.
    if (!peak.found || (found && !(peak.score > best.score))) continue;
    found = true;
    best.scale = step.scale;
    // Reverses the shift made in search_sweep_step, from the window's left edge back to that of
    // the template's own area: a peak at 12 with column_begin 6 and border_x 4 gives 10, then made
    // a fraction of the query's width.
    best.x = static_cast<float>(peak.x - step.column_begin + step.border_x) /
             static_cast<float>(query.width);
    best.y = static_cast<float>(peak.y - step.row_begin + step.border_y) /
             static_cast<float>(query.height);
    best.score = peak.score;
    best.raw = peak.raw;
    best.kind = candidate.kind;
  }
  return best;
}

MatchCandidate sweep_candidate_scales(const Plane& query, const MatchCandidate& candidate,
                                      float spread, std::uint64_t steps, std::int32_t radius,
                                      std::int8_t polarity, const CancelFlag& cancel) {
  const auto index = static_cast<std::size_t>(candidate.template_index);
  return sweep_candidate_scales(template_at(index), context_tile(index), query, candidate, spread,
                                steps, radius, polarity, cancel);
}

}  // namespace zn
