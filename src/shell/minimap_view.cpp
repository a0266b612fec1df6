#include "shell/minimap_view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/map_colours.hpp"
#include "shell/map_geometry.hpp"

namespace zn {

using platform::CanvasArc;
using platform::CanvasPoint;
using platform::CanvasRect;
using platform::CanvasResult;

namespace {

constexpr CanvasPoint CENTRE{120, 120};
constexpr float SQUARE_LOW = 4;
constexpr float SQUARE_HIGH = 236;
constexpr float CORNER_LOW = 18;
constexpr float CORNER_HIGH = 222;
constexpr float CORNER_RADIUS = 14;
constexpr float SITE_REACH_LOW = -12;
constexpr float SITE_REACH_HIGH = 252;

CanvasPoint operator+(CanvasPoint a, CanvasPoint b) { return {a.x + b.x, a.y + b.y}; }
CanvasPoint operator-(CanvasPoint a, CanvasPoint b) { return {a.x - b.x, a.y - b.y}; }
CanvasPoint operator*(float k, CanvasPoint a) { return {k * a.x, k * a.y}; }
float dot(CanvasPoint a, CanvasPoint b) { return a.x * b.x + a.y * b.y; }

// The point of segment a->b nearest to p.
CanvasPoint nearest_on_segment(CanvasPoint a, CanvasPoint b, CanvasPoint p) {
  const CanvasPoint d = b - a;
  const float length_squared = dot(d, d);
  const float t =
      length_squared <= 0 ? 0.0f : std::clamp(dot(p - a, d) / length_squared, 0.0f, 1.0f);
  return a + t * d;
}

// Narrows [t0, t1] to where a + t d lies in [low, high] on one axis; false when nothing is left.
bool clip_axis(float a, float d, float& t0, float& t1) {
  if (d == 0) return a >= SQUARE_LOW && a <= SQUARE_HIGH;
  float enter = (SQUARE_LOW - a) / d;
  float leave = (SQUARE_HIGH - a) / d;
  if (enter > leave) std::swap(enter, leave);
  t0 = std::max(t0, enter);
  t1 = std::min(t1, leave);
  return t0 <= t1;
}

std::optional<CanvasPoint> corner_centre(CanvasPoint c0, CanvasPoint c1) {
  const bool left = c0.x < CORNER_LOW && c1.x < CORNER_LOW;
  const bool right = c0.x > CORNER_HIGH && c1.x > CORNER_HIGH;
  const bool top = c0.y < CORNER_LOW && c1.y < CORNER_LOW;
  const bool bottom = c0.y > CORNER_HIGH && c1.y > CORNER_HIGH;
  const float x = left ? CORNER_LOW : CORNER_HIGH;
  const float y = top ? CORNER_LOW : CORNER_HIGH;
  if ((left || right) && (top || bottom)) return CanvasPoint{x, y};
  return std::nullopt;
}

bool path_visible(std::span<const CanvasPoint> path) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (minimap_segment_visible(path[i], path[i + 1])) return true;
  }
  return false;
}

}  // namespace

bool minimap_segment_visible(CanvasPoint a, CanvasPoint b) {
  const CanvasPoint d = b - a;
  float t0 = 0;
  float t1 = 1;
  if (!clip_axis(a.x, d.x, t0, t1) || !clip_axis(a.y, d.y, t0, t1)) return false;
  const CanvasPoint c0 = a + t0 * d;
  const CanvasPoint c1 = a + t1 * d;
  const auto corner = corner_centre(c0, c1);
  if (!corner) return true;
  const CanvasPoint gap = nearest_on_segment(c0, c1, *corner) - *corner;
  return std::sqrt(dot(gap, gap)) <= CORNER_RADIUS;
}

std::optional<std::array<CanvasPoint, 5>> minimap_arrow(std::span<const CanvasPoint> path) {
  if (path.size() < 2 || path_visible(path)) return std::nullopt;
  CanvasPoint nearest = nearest_on_segment(path[0], path[1], CENTRE);
  float best = dot(nearest - CENTRE, nearest - CENTRE);
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const CanvasPoint candidate = nearest_on_segment(path[i], path[i + 1], CENTRE);
    const float distance = dot(candidate - CENTRE, candidate - CENTRE);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  const CanvasPoint v = nearest - CENTRE;
  const float length = std::sqrt(dot(v, v));
  if (!(length > 0)) return std::nullopt;
  const float k = 100.0f / std::max(std::fabs(v.x), std::fabs(v.y));
  const CanvasPoint q = CENTRE + k * v;
  const CanvasPoint u = (1.0f / length) * v;
  const CanvasPoint n{u.y, -u.x};
  const CanvasPoint tip = q + 8.0f * u;
  return std::array<CanvasPoint, 5>{tip, q - 6.0f * u + 6.0f * n, q - 3.0f * u,
                                    q - 6.0f * u - 6.0f * n, tip};
}

CanvasResult draw_minimap_view(MapPainter& painter, const Route& route,
                               const RenderRequest& request) {
  if (auto ok = painter.begin_frame(painter.width() / MINIMAP_DESIGN_SIZE,
                                    painter.height() / MINIMAP_DESIGN_SIZE, 0, 0);
      !ok) {
    return ok;
  }
  static constexpr CanvasArc ROUNDED_SQUARE[] = {
      {{4, 4, 28, 28}, 180, 90},
      {{208, 4, 28, 28}, 270, 90},
      {{208, 208, 28, 28}, 0, 90},
      {{4, 208, 28, 28}, 90, 90},
  };
  if (auto ok = painter.clip_to_arcs(ROUNDED_SQUARE); !ok) return ok;

  const CanvasPoint scale{MINIMAP_DESIGN_SIZE / request.view_w,
                          MINIMAP_DESIGN_SIZE / request.view_h};
  const CanvasPoint offset{CENTRE.x - request.view_x * scale.x,
                           CENTRE.y - request.view_y * scale.y};
  const std::vector<CanvasPoint> path = route_path_points(route, offset, scale);
  if (path.size() >= 2) {
    painter.set_pen(map_colour::OUTLINE, 5.5f);
    painter.draw_lines(path);
    painter.set_pen(map_colour::PATH, 2.8f);
    painter.draw_lines(path);
  }

  for (const Point& site : route.routePoints) {
    const CanvasPoint q{site.x * scale.x + offset.x, site.y * scale.y + offset.y};
    if (q.x < SITE_REACH_LOW || q.x > SITE_REACH_HIGH || q.y < SITE_REACH_LOW ||
        q.y > SITE_REACH_HIGH) {
      continue;
    }
    const CanvasRect box{q.x - 4.5f, q.y - 4.5f, 9, 9};
    painter.set_brush(map_colour::ROUTE_SITE);
    painter.fill_ellipse(box);
    painter.set_pen(map_colour::OUTLINE, 1.5f);
    painter.draw_ellipse(box);
  }

  if (const auto arrow = minimap_arrow(path)) {
    painter.set_brush(map_colour::PATH);
    painter.fill_polygon(*arrow);
    painter.set_pen(map_colour::OUTLINE, 1.8f);
    painter.draw_lines(*arrow);
  }

  painter.set_pen(map_colour::PLAYER, 1.5f);
  painter.draw_ellipse({114, 114, 12, 12});
  return {};
}

}  // namespace zn
