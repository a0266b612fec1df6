// Where the atlas's routes land on a map picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"

namespace zn {

// Width of the drawing space of the route and whole-map views.
inline constexpr float MAP_DRAWING_WIDTH = 1200.0f;

// The height of the drawing space for a picture of this width-to-height ratio.
float map_drawing_height(float aspect_ratio);

// The route's path vertices as v * scale + offset, per axis; a loop ends where it began.
std::vector<platform::CanvasPoint> route_path_points(const Route& route,
                                                     platform::CanvasPoint offset,
                                                     platform::CanvasPoint scale);

// The canvas rectangle of the whole map when view is the rectangle of the route's area, or
// view itself in the whole-map view. None for a route index the route view cannot use.
std::optional<platform::CanvasRect> sanctuary_transform(std::span<const Route> routes,
                                                        std::uint64_t route, bool overview,
                                                        platform::CanvasRect view);

}  // namespace zn
