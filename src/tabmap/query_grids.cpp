#include "tabmap/query_grids.hpp"

#include <algorithm>
#include <cmath>

#include "core/correlation.hpp"
#include "core/internal_error.hpp"
#include "core/local_mean.hpp"
#include "core/luma_grid.hpp"
#include "core/numeric.hpp"
#include "core/template_cache.hpp"
#include "core/total_order.hpp"

namespace zn {
namespace {

constexpr float FIRST_STEP_FRAME_WIDTHS = 1.8f;
constexpr float ZOOM_STEP_FACTOR = 1.12f;
constexpr std::uint64_t RADIUS_PER_COLUMNS = 10;
constexpr std::uint64_t MIN_RADIUS = 3;
constexpr std::uint64_t SMALL_RADIUS = 2;
constexpr float MIN_VALID_SHARE = 0.45f;
constexpr std::int32_t GRID_STRIDE = 2;

bool has_enough_valid_cells(const Plane& plane) {
  return static_cast<float>(valid_cell_count(plane)) >=
         MIN_VALID_SHARE * static_cast<float>(plane.width * plane.height);
}

CorrelationPeak search_whole(const Plane& search, const Plane& patch, std::int8_t polarity) {
  return sparse_correlation_search(search, patch, 0, static_cast<std::int32_t>(search.width), 0,
                                   static_cast<std::int32_t>(search.height), GRID_STRIDE, polarity);
}

struct GridMatch {
  CorrelationPeak peak;  // position in template cells
  PlaneKind kind = PlaneKind::none;
  std::size_t columns = 0;
};

GridMatch match_one_grid(const QueryGrid& grid, const ContextTile* tile,
                         const HighPassedFeature& high_passed_feature, std::int8_t polarity) {
  const std::shared_ptr<const Plane> feature =
      high_passed_feature(static_cast<std::size_t>(grid.radius));
  const CorrelationPeak a = search_whole(*feature, grid.high_passed, polarity);
  CorrelationPeak b;
  if (tile != nullptr) {
    b = search_whole(*tile, grid.grid, polarity);
    b.x -= static_cast<std::int32_t>(CONTEXT_BORDER);
    b.y -= static_cast<std::int32_t>(CONTEXT_BORDER);
  }
  if (b.found != 0 && (a.found == 0 || !total_order_greater(a.score, b.score))) {
    return {b, PlaneKind::luminance, grid.grid.width};
  }
  if (a.found != 0) return {a, PlaneKind::feature, grid.grid.width};
  return {};
}

}  // namespace

std::vector<QueryGrid> build_query_grids(const RgbaImage& crop, std::uint32_t frame_width,
                                         std::uint64_t template_width, const CancelFlag& cancel) {
  std::vector<QueryGrid> grids;
  if (frame_width == 0) return grids;
  const float crop_share = static_cast<float>(crop.width) / static_cast<float>(frame_width);
  for (std::size_t k = 0; k < QUERY_GRID_ZOOM_STEPS; ++k) {
    if (cancel.is_cancelled()) return {};
    const float frame_widths =
        FIRST_STEP_FRAME_WIDTHS * std::pow(ZOOM_STEP_FACTOR, static_cast<float>(k));
    const auto columns = saturating_cast<std::size_t>(
        std::round(crop_share * static_cast<float>(template_width) / frame_widths));
    QueryGrid step;
    // Built here for this step alone: the steps' column counts differ, and the route
    // templates all share one width, so the map holds a single list of them.
    step.grid = frame_to_luma_grid(crop, columns);
    step.radius = step.grid.width / RADIUS_PER_COLUMNS;
    if (step.radius < MIN_RADIUS) step.radius = SMALL_RADIUS;
    step.high_passed = remove_local_mean(step.grid, static_cast<std::size_t>(step.radius));
    if (has_enough_valid_cells(step.high_passed)) grids.push_back(std::move(step));
  }
  return grids;
}

QueryGridMap build_query_grid_map(const RgbaImage& crop, std::uint32_t frame_width,
                                  std::span<const std::uint64_t> template_widths,
                                  const CancelFlag& cancel) {
  QueryGridMap map;
  for (const std::uint64_t width : template_widths) {
    if (!map.contains(width)) map[width] = build_query_grids(crop, frame_width, width, cancel);
  }
  return map;
}

MatchCandidate match_template_grids(const TerrainTemplate& terrain, std::size_t template_index,
                                    const ContextTile* tile,
                                    const HighPassedFeature& high_passed_feature,
                                    const MarginGrids& grids, const TabSearchRequest& request) {
  const auto entry = grids.grids.find(terrain.width);
  if (entry == grids.grids.end()) internal_error("terrain search: no query grids");
  GridMatch best;
  for (const QueryGrid& grid : entry->second) {
    if (request.cancel.is_cancelled()) return {};
    const GridMatch match = match_one_grid(grid, tile, high_passed_feature, request.polarity);
    if (match.kind == PlaneKind::none) continue;
    if (best.kind == PlaneKind::none || total_order_greater(match.peak.score, best.peak.score)) {
      best = match;
    }
  }
  if (best.kind == PlaneKind::none || grids.frame_width == 0 || grids.frame_height == 0) {
    return {};
  }
  const auto w = static_cast<float>(grids.frame_width);
  const auto h_frame = static_cast<float>(grids.frame_height);
  const auto wt = static_cast<float>(terrain.width);
  const auto ht = static_cast<float>(terrain.height);
  const float scale =
      static_cast<float>(grids.crop.width) * wt / (static_cast<float>(best.columns) * w);
  const float h = tab_template_height(scale, w / h_frame, terrain);
  MatchCandidate c;
  c.template_index = template_index;
  c.scale = scale;
  c.x = static_cast<float>(grids.crop.x) / w - scale * static_cast<float>(best.peak.x) / wt;
  c.y = static_cast<float>(grids.crop.y) / h_frame - h * static_cast<float>(best.peak.y) / ht;
  c.score = best.peak.score;
  c.raw = best.peak.raw;
  c.kind = best.kind;
  return c;
}

MatchCandidate match_template_grids(std::size_t template_index, const MarginGrids& grids,
                                    const TabSearchRequest& request) {
  return match_template_grids(
      template_at(template_index), template_index, context_tile(template_index),
      [&](std::size_t radius) {
        return cached_template_plane(template_index, radius, PlaneKind::feature);
      },
      grids, request);
}

}  // namespace zn
