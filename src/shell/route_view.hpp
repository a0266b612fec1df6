// The route view (one route's whole area) and the whole-map view (every route at once),
// optionally over the region picture and with the sites off the shown route.
#pragma once

#include <cstdint>
#include <optional>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"
#include "shell/map_painter.hpp"
#include "shell/region_image.hpp"
#include "shell/render_request.hpp"

namespace zn {

// request.view_* is the canvas rectangle of the route's area (route view) or of the whole
// map (whole-map view). region_image is the one decoded picture, replaced when another is
// needed. The route index must be valid.
platform::CanvasResult draw_route_view(MapPainter& painter, const Atlas& atlas,
                                       const RenderRequest& request,
                                       std::optional<RegionImage>& region_image);

// The sites not on the route (route view) or on no route (whole-map view), in pixels, with
// view as in draw_route_view. Nothing for a route index the atlas lacks.
void draw_extra_sites(MapPainter& painter, const Atlas& atlas, std::uint64_t route, bool overview,
                      platform::CanvasRect view);

}  // namespace zn
