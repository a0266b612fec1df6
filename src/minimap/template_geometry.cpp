/*
 * Arithmetic that carries points and minimap views between whole-map coordinates and the fractions
 * of single templates, and measures distances in them. A view's width and height are fractions of
 * different lengths, so x and y offsets are divided by separate extents before they are combined
 * into one distance. No state is kept between calls. Ordering templates by path chains the pieces:
 * whole-map point to template fraction, distance to the closed polygon, then a comparison of
 * total-order keys.
 */
#include "minimap/template_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"
#include "core/total_order.hpp"

namespace zn {
namespace {

// Keeps the projection finite when both ends of a segment coincide: it becomes 0 / 1e-10 = 0, and
// the distance is the one to that single point.
constexpr float MIN_SEGMENT_LENGTH_SQUARED = 1e-10f;

// The square view's height as a fraction of the template's height.
float view_height(const TerrainTemplate& t, float scale) {
  // In a 2000 by 1000 template a scale of 0.1 is 200 pixels wide, and 200 of 1000 rows give 0.2.
  return scale * static_cast<float>(t.width) / static_cast<float>(t.height);
}

float distance_to_segment(Point a, Point b, float px, float py, float sx, float sy) {
  const float ox = (px - a.x) / sx;
  const float oy = (py - a.y) / sy;
  const float dx = (b.x - a.x) / sx;
  const float dy = (b.y - a.y) / sy;
  const float length_squared = dx * dx + dy * dy;
  // The projection is clamped to the segment, so a point beyond an end is measured to that end.
  const float t = std::clamp(
      (ox * dx + oy * dy) / max_ignore_nan(length_squared, MIN_SEGMENT_LENGTH_SQUARED), 0.0f, 1.0f);
  return std::hypot(ox - t * dx, oy - t * dy);
}

}  // namespace

Point whole_map_to_template(const TerrainTemplate& t, Point whole_map) {
  return {(whole_map.x - t.bounds.x) / t.bounds.width,
          (whole_map.y - t.bounds.y) / t.bounds.height};
}

float candidate_y_scale(const MatchCandidate& candidate, const TemplateSet& templates) {
  return view_height(template_at(templates, candidate.template_index), candidate.scale);
}

float minimap_widths_to(const MatchCandidate& candidate, Point p, const TemplateSet& templates) {
  const TerrainTemplate& terrain = template_at(templates, candidate.template_index);
  return std::hypot((candidate.x - p.x) / candidate.scale,
                    (candidate.y - p.y) / view_height(terrain, candidate.scale));
}

bool is_near_reference(const std::optional<MatchCandidate>& fix, const std::optional<Point>& hint,
                       const MatchCandidate& candidate, float tolerance,
                       const TemplateSet& templates) {
  const TerrainTemplate& terrain = template_at(templates, candidate.template_index);
  Point reference;
  // A fix hides the hint entirely: a candidate far from the fix is not near, even if it sits on
  // the hint.
  if (fix) {
    reference = {fix->x, fix->y};
  } else if (hint) {
    reference = whole_map_to_template(terrain, *hint);
  } else {
    return false;
  }
  return tolerance > minimap_widths_to(candidate, reference, templates);
}

TemplateView rebase_candidate(const MatchCandidate& candidate, std::uint64_t target,
                              const TemplateSet& templates) {
  const TerrainTemplate& source = template_at(templates, candidate.template_index);
  const float y_scale = view_height(source, candidate.scale);
  if (target == candidate.template_index)
    return {candidate.x, candidate.y, candidate.scale, y_scale};
  const NormRect& from = source.bounds;
  const NormRect& to = template_at(templates, target).bounds;
  // With x = 0.5, a source spanning 0.2 to 0.6 and a target spanning 0 to 0.8, the whole-map x is
  // 0.5 * 0.4 + 0.2 = 0.4, which is 0.5 in the target; a scale of 0.1 becomes 0.05.
  return {(candidate.x * from.width + from.x - to.x) / to.width,
          (candidate.y * from.height + from.y - to.y) / to.height,
          from.width * candidate.scale / to.width, from.height * y_scale / to.height};
}

float distance_to_route_path(std::uint64_t template_index, float px, float py, float sx, float sy,
                             const TemplateSet& templates) {
  const std::vector<Point>& path = template_at(templates, template_index).path_vertices;
  if (path.empty()) return std::numeric_limits<float>::infinity();
  // The polygon is closed; a single vertex is one segment onto itself.
  float best = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Point& next = path[(i + 1) % path.size()];
    // The NaN start value gives way to the first segment with a real distance.
    best = min_ignore_nan(best, distance_to_segment(path[i], next, px, py, sx, sy));
  }
  // x86 makes negative NaNs (inf / inf of broken bounds), which a total order would put
  // before every real distance; an unknown distance goes last.
  return std::isnan(best) ? std::numeric_limits<float>::quiet_NaN() : best;
}

bool compare_by_path_distance(Point whole_map_point, std::uint64_t a, std::uint64_t b,
                              const TemplateSet& templates) {
  const auto distance = [&](std::uint64_t index) {
    const TerrainTemplate& terrain = template_at(templates, index);
    const Point p = whole_map_to_template(terrain, whole_map_point);
    // Dividing by 1 / width multiplies the x offset by the bounds' width, which turns template
    // fractions back into whole-map widths; y offsets are multiplied by width / aspect.
    return distance_to_route_path(index, p.x, p.y, 1.0f / terrain.bounds.width,
                                  terrain.aspect / terrain.bounds.width, templates);
  };
  return total_order_key(distance(a)) < total_order_key(distance(b));
}

}  // namespace zn
