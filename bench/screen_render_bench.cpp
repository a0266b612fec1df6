// Rendering synthetic game screens at 1920 x 1080: a Tab map filled with terrain (the
// costly case), a close zoom, the play view, and the development set's first Tab maps.
#include <benchmark/benchmark.h>

#include "assetgen/screen.hpp"

namespace zn::assetgen {
namespace {

constexpr ScreenFrame kFullHd{1920, 1080, 0};

TabMapScene map_scene(double widths) {
  const RouteLayout& route = screen_world().layout().routes[4];
  TabMapScene scene;
  scene.view.pixels_per_unit = widths * kFullHd.width / route.bounds.width;
  const WorldPoint c = route.path[route.path.size() / 2];
  scene.view.origin_x = 0.5 * kFullHd.width - c.x * scene.view.pixels_per_unit;
  scene.view.origin_y = 0.5 * kFullHd.height - c.y * scene.view.pixels_per_unit / kSanctuaryAspect;
  scene.player = c;
  return scene;
}

void tabmap_1920x1080(benchmark::State& state, double widths) {
  const TabMapScene scene = map_scene(widths);
  for (auto _ : state)
    benchmark::DoNotOptimize(render_tabmap(screen_world(), kFullHd, scene, Distortion{}, 1));
}
BENCHMARK_CAPTURE(tabmap_1920x1080, route_0_5_widths, 0.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tabmap_1920x1080, route_6_widths, 6.0)->Unit(benchmark::kMillisecond);

void play_1920x1080(benchmark::State& state) {
  const RouteLayout& route = screen_world().layout().routes[4];
  const PlayScene scene{4, route.path[10], 0.2, 1.0, 0.5};
  for (auto _ : state)
    benchmark::DoNotOptimize(render_play(screen_world(), kFullHd, scene, Distortion{}, 1));
}
BENCHMARK(play_1920x1080)->Unit(benchmark::kMillisecond);

void loading_1920x1080(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(render_loading(kFullHd, false, 1));
}
BENCHMARK(loading_1920x1080)->Unit(benchmark::kMillisecond);

// Seeds 0 to 9 of the development Tab maps, at their own resolutions.
void development_tabmaps(benchmark::State& state) {
  for (auto _ : state) {
    for (int seed = 0; seed < 10; ++seed)
      benchmark::DoNotOptimize(development_screen(ScreenKind::tabmap, seed));
  }
}
BENCHMARK(development_tabmaps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zn::assetgen

BENCHMARK_MAIN();
