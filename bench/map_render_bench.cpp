// One overlay frame of the route view on a 1920 x 1080 canvas: the route's path, sites,
// waypoint and the sites off the route, drawn into the canvas the frame before left.
#include <benchmark/benchmark.h>

#include "core/atlas.hpp"
#include "platform/canvas.hpp"
#include "shell/map_geometry.hpp"
#include "shell/map_renderer.hpp"

namespace zn {
namespace {

RenderRequest route_view_1080p(const Atlas& atlas, std::uint64_t route, bool show_extra) {
  RenderRequest request;
  request.width = 1920;
  request.height = 1080;
  request.route = route;
  request.view_w = 1800;
  request.view_h = 1800 / atlas.routes[route].aspectRatio;
  request.view_x = 60;
  request.view_y = (1080 - request.view_h) / 2;
  request.show_extra = show_extra;
  return request;
}

void overlay_route_frame(benchmark::State& state, bool show_extra) {
  static const auto session = platform::start_graphics();
  static const Atlas atlas = load_atlas().value();
  MapRenderer renderer;
  const RenderRequest request = route_view_1080p(atlas, 4, show_extra);
  if (!render_map(renderer, atlas, request)) state.SkipWithError("render_map failed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(render_map(renderer, atlas, request));
  }
}
BENCHMARK_CAPTURE(overlay_route_frame, route_only, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(overlay_route_frame, with_extra_sites, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn

BENCHMARK_MAIN();
