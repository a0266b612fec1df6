#include "tabmap/candidate_ranking.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/local_mean.hpp"
#include "core/luma_grid.hpp"
#include "core/numeric.hpp"
#include "tabmap/search_scales.hpp"

namespace zn {
namespace {

constexpr std::size_t MIN_QUERY_COLUMNS = 128;
constexpr float QUERY_ROWS_PER_ASPECT = 80.0f;
constexpr float SAME_PLACE_CELLS = 1.5f;

// The template's height as a fraction of the query's height.
float template_height(const MatchCandidate& c, const Plane& query, const TerrainTemplate& t) {
  return tab_template_height(c.scale,
                             static_cast<float>(query.width) / static_cast<float>(query.height), t);
}

// The query's rectangle on the world map as the candidate places it.
struct WorldSpan {
  float left, width, top, height;
};

WorldSpan query_on_world_map(const MatchCandidate& c, const Plane& query,
                             const TerrainTemplate& t) {
  const float h = template_height(c, query, t);
  const float width = t.bounds.width / c.scale;
  const float height = t.bounds.height / h;
  return {t.bounds.x - c.x * width, width, t.bounds.y - c.y * height, height};
}

bool within_cells(float a_start, float a_extent, float b_start, float b_extent, std::size_t cells) {
  const float worst = max_ignore_nan(std::fabs(a_start - b_start),
                                     std::fabs((a_start + a_extent) - (b_start + b_extent)));
  return worst <= SAME_PLACE_CELLS * min_ignore_nan(a_extent, b_extent) / static_cast<float>(cells);
}

bool same_world_place(const MatchCandidate& a, const MatchCandidate& b, const Plane& query,
                      const TemplateSet& templates) {
  const WorldSpan p = query_on_world_map(a, query, template_at(templates, a.template_index));
  const WorldSpan q = query_on_world_map(b, query, template_at(templates, b.template_index));
  return within_cells(p.left, p.width, q.left, q.width, query.width) &&
         within_cells(p.top, p.height, q.top, q.height, query.height);
}

bool is_no_competitor(const MatchCandidate& entry, const MatchCandidate& best, const Plane& query,
                      const TemplateSet& templates) {
  return entry.kind == PlaneKind::luminance && !std::isnan(entry.raw) && !std::isnan(best.raw) &&
         std::signbit(entry.raw) == std::signbit(best.raw) && entry.score >= TAB_ACCEPT_SCORE &&
         same_world_place(best, entry, query, templates);
}

}  // namespace

bool is_accepted(const RankedMatch& match) {
  return match.best.kind != PlaneKind::none && match.best.score >= TAB_ACCEPT_SCORE &&
         match.best.score - match.runner_up >= TAB_ACCEPT_MARGIN;
}

std::size_t feature_query_columns(const RgbaImage& image) {
  const float aspect =
      static_cast<float>(image.width) / static_cast<float>(std::max(image.height, 1u));
  return std::max(MIN_QUERY_COLUMNS,
                  saturating_cast<std::size_t>(std::round(aspect * QUERY_ROWS_PER_ASPECT)));
}

Plane build_feature_query(const RgbaImage& image) {
  // Finer than the placement search's coarse and descriptor grids, so built on its own.
  return remove_local_mean(frame_to_luma_grid(image, feature_query_columns(image), std::nullopt),
                           FEATURE_QUERY_HIGH_PASS_RADIUS);
}

MatchCandidate weight_by_coverage(const MatchCandidate& candidate, const Plane& query,
                                  const TemplateSet& templates) {
  const float h =
      template_height(candidate, query, template_at(templates, candidate.template_index));
  const float visible_width = max_ignore_nan(
      min_ignore_nan(candidate.x + candidate.scale, 1.0f) - max_ignore_nan(candidate.x, 0.0f),
      0.0f);
  const float visible_height = max_ignore_nan(
      min_ignore_nan(candidate.y + h, 1.0f) - max_ignore_nan(candidate.y, 0.0f), 0.0f);
  const float coverage =
      std::clamp(visible_width * visible_height /
                     (min_ignore_nan(h, 1.0f) * min_ignore_nan(candidate.scale, 1.0f)),
                 0.0f, 1.0f);
  MatchCandidate weighted = candidate;
  weighted.score = candidate.score * (0.8f + 0.2f * coverage);
  return weighted;
}

MatchCandidate weight_by_coverage(const MatchCandidate& candidate, const Plane& query) {
  return weight_by_coverage(candidate, query, template_set());
}

RankedMatch pick_best_and_runner_up(const Plane& query, const RankedMatch& previous,
                                    std::span<MatchCandidate> candidates,
                                    const TemplateSet& templates) {
  if (candidates.empty()) return {};
  sort_by_score(candidates);
  const MatchCandidate& best = candidates.front();
  float runner_up = 0;
  for (const MatchCandidate& entry : candidates) {
    if (entry.template_index == best.template_index) continue;
    if (best.kind == PlaneKind::luminance && is_no_competitor(entry, best, query, templates))
      continue;
    runner_up = entry.score;
    break;
  }
  if (previous.best.kind != PlaneKind::none)
    runner_up = max_ignore_nan(runner_up, previous.runner_up);
  return {best, runner_up};
}

RankedMatch pick_best_and_runner_up(const Plane& query, const RankedMatch& previous,
                                    std::span<MatchCandidate> candidates) {
  return pick_best_and_runner_up(query, previous, candidates, template_set());
}

}  // namespace zn
