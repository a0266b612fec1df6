#include "shell/map_renderer.hpp"

#include <string>

#include "shell/minimap_view.hpp"
#include "shell/route_view.hpp"

namespace zn {

using platform::CanvasError;
using platform::CanvasResult;

MapRenderer::~MapRenderer() {
  canvas.reset();
  region_image.reset();
}

CanvasResult draw_map(MapPainter& painter, const Atlas& atlas, const RenderRequest& request,
                      std::optional<RegionImage>& region_image) {
  // An index from outside the atlas would read past its routes.
  if (request.route >= atlas.routes.size()) {
    return std::unexpected(
        CanvasError{0, "no route " + std::to_string(request.route) + " in the atlas"});
  }
  if (request.minimap) return draw_minimap_view(painter, atlas.routes[request.route], request);
  return draw_route_view(painter, atlas, request, region_image);
}

CanvasResult render_map(MapRenderer& renderer, const Atlas& atlas, const RenderRequest& request) {
  if (!renderer.canvas || renderer.canvas->width() != request.width ||
      renderer.canvas->height() != request.height) {
    renderer.canvas.reset();
    auto created = platform::create_canvas(request.width, request.height);
    if (!created) return std::unexpected(created.error());
    renderer.canvas.emplace(std::move(*created));
  }
  CanvasPainter painter(*renderer.canvas);
  return draw_map(painter, atlas, request, renderer.region_image);
}

CanvasResult paint_map_into_dc(MapRenderer& renderer, platform::GdiHandle dc, const Atlas& atlas,
                               std::uint64_t route, bool overview, bool show_extra,
                               std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return {};
  RenderRequest request;
  request.width = width;
  request.height = height;
  request.route = route;
  request.overview = overview;
  request.show_image = true;
  request.view_w = static_cast<float>(width);
  request.view_h = static_cast<float>(height);
  request.show_extra = show_extra;
  if (!renderer.canvas || !renderer.last_request || !(*renderer.last_request == request)) {
    if (auto ok = render_map(renderer, atlas, request); !ok) {
      // The canvas may hold part of the failed picture now, not the last one drawn.
      renderer.last_request.reset();
      return ok;
    }
    renderer.last_request = request;
  }
  return platform::copy_canvas_to_dc(*renderer.canvas, dc);
}

}  // namespace zn
