#include "shell/map_geometry.hpp"

#include <cmath>

namespace zn {

using platform::CanvasPoint;
using platform::CanvasRect;

float map_drawing_height(float aspect_ratio) {
  return std::round(MAP_DRAWING_WIDTH / aspect_ratio);
}

std::vector<CanvasPoint> route_path_points(const Route& route, CanvasPoint offset,
                                           CanvasPoint scale) {
  std::vector<CanvasPoint> points;
  points.reserve(route.pathVertices.size() + 1);
  for (const Point& vertex : route.pathVertices) {
    points.push_back({vertex.x * scale.x + offset.x, vertex.y * scale.y + offset.y});
  }
  if (route.isLoop && !points.empty()) points.push_back(points.front());
  return points;
}

std::optional<CanvasRect> sanctuary_transform(std::span<const Route> routes, std::uint64_t route,
                                              bool overview, CanvasRect view) {
  if (overview) return view;
  if (route >= routes.size()) return std::nullopt;
  const NormRect& bounds = routes[route].boundsInSanctuary;
  const float width = view.width / bounds.width;
  const float height = view.height / bounds.height;
  return CanvasRect{view.x - bounds.x * width, view.y - bounds.y * height, width, height};
}

}  // namespace zn
