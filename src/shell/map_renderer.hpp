// Draws map pictures into a canvas of its own, one RenderRequest at a time: the overlay's
// over the game, and the desktop map window's.
#pragma once

#include <cstdint>
#include <optional>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"
#include "platform/desktop.hpp"
#include "shell/map_painter.hpp"
#include "shell/region_image.hpp"
#include "shell/render_request.hpp"

namespace zn {

struct MapRenderer {
  std::optional<platform::Canvas> canvas;  // sized as the last request drawn
  std::optional<RegionImage> region_image;
  // The request whose picture the canvas holds, kept by the renderer's users.
  std::optional<RenderRequest> last_request;

  MapRenderer() = default;
  MapRenderer(MapRenderer&&) = default;
  MapRenderer& operator=(MapRenderer&&) = default;
  // The canvas goes first, then the picture.
  ~MapRenderer();
};

// Draws the picture of request with painter; the region picture, when one is shown, is
// taken from or decoded into region_image.
platform::CanvasResult draw_map(MapPainter& painter, const Atlas& atlas,
                                const RenderRequest& request,
                                std::optional<RegionImage>& region_image);

// Draws into the renderer's canvas, made anew when the size changes. Neither presents the
// canvas nor records the request.
platform::CanvasResult render_map(MapRenderer& renderer, const Atlas& atlas,
                                  const RenderRequest& request);

// The desktop window's paint: the route (or whole-map) view over its picture filling
// width x height, redrawn only when it differs from the last one, copied to (0, 0) of dc.
platform::CanvasResult paint_map_into_dc(MapRenderer& renderer, platform::GdiHandle dc,
                                         const Atlas& atlas, std::uint64_t route, bool overview,
                                         bool show_extra, std::int32_t width, std::int32_t height);

}  // namespace zn
