#include "tabmap_eval/placement_check.hpp"

#include <algorithm>
#include <cmath>

namespace zn::eval {

std::optional<MapRect> implied_map_rect(const TerrainTemplate& tmpl, const MatchCandidate& placement,
                                        std::uint32_t width, std::uint32_t height) {
  const double scale = placement.scale;
  if (!std::isfinite(scale) || scale <= 0 || width == 0) return std::nullopt;
  const double bounds_x = tmpl.bounds.x;
  const double bounds_y = tmpl.bounds.y;
  const double bounds_width = tmpl.bounds.width;
  const double bounds_height = tmpl.bounds.height;
  const double aspect = std::max(tmpl.aspect, 0.1f);
  const double template_rows = scale * width / aspect;
  MapRect r;
  r.width = bounds_width / scale;
  r.height = bounds_height * height / template_rows;
  r.x = bounds_x - double{placement.x} * r.width;
  r.y = bounds_y - double{placement.y} * r.height;
  return r;
}

PlacementError placement_error(const MapRect& found, const MapRect& truth, std::uint32_t width,
                               std::uint32_t height) {
  // Vertical errors in capture rows, then in screen widths like the horizontal ones.
  const double rows_per_width = static_cast<double>(height) / width;
  const double left = std::fabs(found.x - truth.x) / truth.width;
  const double right = std::fabs(found.x + found.width - truth.x - truth.width) / truth.width;
  const double top = std::fabs(found.y - truth.y) / truth.height * rows_per_width;
  const double bottom =
      std::fabs(found.y + found.height - truth.y - truth.height) / truth.height * rows_per_width;
  const double worst = std::max({left, right, top, bottom});
  return {100 * worst, 100 * (truth.width / found.width - 1)};
}

Verdict judge_registration(const RankedMatch& ranked, const TemplateSet& templates,
                           const TabMapTruth& truth) {
  Verdict v;
  v.accepted = is_accepted(ranked);
  if (!truth.map_rect) {
    v.correct = !v.accepted;
    return v;
  }
  const MatchCandidate& best = ranked.best;
  if (best.kind == PlaneKind::none || best.template_index >= templates.size()) return v;
  const auto found = implied_map_rect(templates[best.template_index], best, truth.width, truth.height);
  if (!found) return v;
  v.error = placement_error(*found, *truth.map_rect, truth.width, truth.height);
  v.correct = v.error->error_pct <= CORRECT_LIMIT_PCT;  // false for NaN
  return v;
}

}  // namespace zn::eval
