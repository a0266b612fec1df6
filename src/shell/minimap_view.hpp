// The minimap view: a 240 x 240 picture over the game's round minimap, centred on the
// player, with the nearby route and an arrow toward the path when none of it is in sight.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"
#include "shell/map_painter.hpp"
#include "shell/render_request.hpp"

namespace zn {

inline constexpr float MINIMAP_DESIGN_SIZE = 240.0f;

// Whether some part of the segment lies in the visible rounded square (4..236, corners of
// radius 14), in design units.
bool minimap_segment_visible(platform::CanvasPoint a, platform::CanvasPoint b);

// The closed arrow polygon (five points, the first repeated) pointing from the centre toward
// the nearest point of the path; none when the path has fewer than 2 points, a segment of it
// is visible, or its nearest point is the centre.
std::optional<std::array<platform::CanvasPoint, 5>> minimap_arrow(
    std::span<const platform::CanvasPoint> path);

// request.view_x/view_y is the player in route-area units, view_w/view_h the minimap's span.
platform::CanvasResult draw_minimap_view(MapPainter& painter, const Route& route,
                                         const RenderRequest& request);

}  // namespace zn
