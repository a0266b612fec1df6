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

// The part of a frame that clears the canvas, to read the figures above against; one pixel
// is drawn first, as Cairo skips clearing a surface it knows to be clear.
void canvas_frame_start_1080p(benchmark::State& state) {
  static const auto session = platform::start_graphics();
  auto canvas = platform::create_canvas(1920, 1080);
  if (!canvas) {
    state.SkipWithError("create_canvas failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::fill_canvas_rectangle(*canvas, 0xFFFFFFFFu, 0, 0, 1, 1));
    benchmark::DoNotOptimize(platform::begin_canvas_frame(*canvas, 1, 1, 0, 0));
  }
}
BENCHMARK(canvas_frame_start_1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn

BENCHMARK_MAIN();
