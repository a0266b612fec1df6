#include "shell/minimap_view.hpp"

#include <algorithm>
#include <cmath>

#include "shell/map_colours.hpp"
#include "shell/map_geometry.hpp"

namespace zn {

using platform::CanvasArc;
using platform::CanvasPoint;
using platform::CanvasRect;
using platform::CanvasResult;

namespace {

constexpr CanvasPoint CENTRE{120, 120};
constexpr float DISC_RADIUS = 116;
constexpr float ARROW_RADIUS = 100;
constexpr float RING_RADIUS = 6;
constexpr float SITE_RADIUS = 4.5f;
constexpr float SITE_REACH_LOW = -12;
constexpr float SITE_REACH_HIGH = 252;

CanvasPoint operator+(CanvasPoint a, CanvasPoint b) { return {a.x + b.x, a.y + b.y}; }
CanvasPoint operator-(CanvasPoint a, CanvasPoint b) { return {a.x - b.x, a.y - b.y}; }
CanvasPoint operator*(float k, CanvasPoint a) { return {k * a.x, k * a.y}; }
float dot(CanvasPoint a, CanvasPoint b) { return a.x * b.x + a.y * b.y; }

// Design units to units of the shorter side about the centre, where the disc is round, and
// back.
CanvasPoint to_round(CanvasPoint p, MinimapAspect aspect) {
  return {(p.x - CENTRE.x) / aspect.x, (p.y - CENTRE.y) / aspect.y};
}
CanvasPoint from_round(CanvasPoint p, MinimapAspect aspect) {
  return {CENTRE.x + p.x * aspect.x, CENTRE.y + p.y * aspect.y};
}

// The point of segment a->b nearest to p.
CanvasPoint nearest_on_segment(CanvasPoint a, CanvasPoint b, CanvasPoint p) {
  const CanvasPoint d = b - a;
  const float length_squared = dot(d, d);
  const float t =
      length_squared <= 0 ? 0.0f : std::clamp(dot(p - a, d) / length_squared, 0.0f, 1.0f);
  return a + t * d;
}

bool path_visible(std::span<const CanvasPoint> path, MinimapAspect aspect) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (minimap_segment_visible(path[i], path[i + 1], aspect)) return true;
  }
  return false;
}

// A circle of `radius` round units about the centre, as a box in design units.
CanvasRect round_box(CanvasPoint centre, float radius, MinimapAspect aspect) {
  return {centre.x - radius * aspect.x, centre.y - radius * aspect.y, 2 * radius * aspect.x,
          2 * radius * aspect.y};
}

}  // namespace

MinimapAspect minimap_aspect(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return {};
  const float shorter = static_cast<float>(std::min(width, height));
  return {shorter / static_cast<float>(width), shorter / static_cast<float>(height)};
}

bool minimap_segment_visible(CanvasPoint a, CanvasPoint b, MinimapAspect aspect) {
  const CanvasPoint nearest =
      nearest_on_segment(to_round(a, aspect), to_round(b, aspect), CanvasPoint{0, 0});
  return dot(nearest, nearest) <= DISC_RADIUS * DISC_RADIUS;
}

std::optional<std::array<CanvasPoint, 5>> minimap_arrow(std::span<const CanvasPoint> path,
                                                        MinimapAspect aspect) {
  if (path.size() < 2 || path_visible(path, aspect)) return std::nullopt;
  // Nearest as the player sees it: in round units.
  const CanvasPoint origin{0, 0};
  CanvasPoint nearest =
      nearest_on_segment(to_round(path[0], aspect), to_round(path[1], aspect), origin);
  float best = dot(nearest, nearest);
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const CanvasPoint candidate =
        nearest_on_segment(to_round(path[i], aspect), to_round(path[i + 1], aspect), origin);
    const float distance = dot(candidate, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  const float length = std::sqrt(dot(nearest, nearest));
  if (!(length > 0)) return std::nullopt;
  const CanvasPoint u = (1.0f / length) * nearest;
  const CanvasPoint n{u.y, -u.x};
  const CanvasPoint q = ARROW_RADIUS * u;
  const CanvasPoint tip = from_round(q + 8.0f * u, aspect);
  return std::array<CanvasPoint, 5>{tip, from_round(q - 6.0f * u + 6.0f * n, aspect),
                                    from_round(q - 3.0f * u, aspect),
                                    from_round(q - 6.0f * u - 6.0f * n, aspect), tip};
}

CanvasResult draw_minimap_view(MapPainter& painter, const Route& route,
                               const RenderRequest& request) {
  if (auto ok = painter.begin_frame(painter.width() / MINIMAP_DESIGN_SIZE,
                                    painter.height() / MINIMAP_DESIGN_SIZE, 0, 0);
      !ok) {
    return ok;
  }
  const MinimapAspect aspect = minimap_aspect(painter.width(), painter.height());
  const CanvasRect disc = round_box(CENTRE, DISC_RADIUS, aspect);
  const CanvasArc disc_arcs[] = {{disc, 180, 90}, {disc, 270, 90}, {disc, 0, 90}, {disc, 90, 90}};
  if (auto ok = painter.clip_to_arcs(disc_arcs); !ok) return ok;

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
    const CanvasRect box = round_box(q, SITE_RADIUS, aspect);
    painter.set_brush(map_colour::ROUTE_SITE);
    painter.fill_ellipse(box);
    painter.set_pen(map_colour::OUTLINE, 1.5f);
    painter.draw_ellipse(box);
  }

  if (const auto arrow = minimap_arrow(path, aspect)) {
    painter.set_brush(map_colour::PATH);
    painter.fill_polygon(*arrow);
    painter.set_pen(map_colour::OUTLINE, 1.8f);
    painter.draw_lines(*arrow);
  }

  painter.set_pen(map_colour::PLAYER, 1.5f);
  painter.draw_ellipse(round_box(CENTRE, RING_RADIUS, aspect));
  return {};
}

}  // namespace zn
