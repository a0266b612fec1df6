// The minimap view: a 240 x 240 picture over the game's round minimap, centred on the
// player, with the nearby route and an arrow toward the path when none of it is in sight.
// The design square is stretched over the minimap's rectangle, which is wider than the disc
// the game draws in it; everything is kept inside that disc, and the marks are round in
// pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"
#include "shell/map_painter.hpp"
#include "shell/render_request.hpp"

namespace zn {

inline constexpr float MINIMAP_DESIGN_SIZE = 240.0f;

// How a length in design units of the canvas's shorter side spans each axis of the design
// square: 1 on the shorter side, below 1 on the longer one.
struct MinimapAspect {
  float x = 1;
  float y = 1;
};
MinimapAspect minimap_aspect(std::int32_t width, std::int32_t height);

// Whether some part of the segment lies in the visible disc (radius 116 on the shorter side,
// centred), in design units.
bool minimap_segment_visible(platform::CanvasPoint a, platform::CanvasPoint b,
                             MinimapAspect aspect = {});

// The closed arrow polygon (five points, the first repeated) inside the disc, 100 units from
// the centre toward the nearest point of the path; none when the path has fewer than 2
// points, a segment of it is visible, or its nearest point is the centre.
std::optional<std::array<platform::CanvasPoint, 5>> minimap_arrow(
    std::span<const platform::CanvasPoint> path, MinimapAspect aspect = {});

// request.view_x/view_y is the player in route-area units, view_w/view_h the minimap's span.
platform::CanvasResult draw_minimap_view(MapPainter& painter, const Route& route,
                                         const RenderRequest& request);

}  // namespace zn
