// The player-marker search on a full Tab-map capture, as the vision loop runs it at most
// every 250 ms: a drawn route map with the marker on it, at 1080 and 1440 rows.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/context_tiles.hpp"
#include "support/marker_pattern.hpp"
#include "support/tab_map_capture.hpp"
#include "vision/player_marker.hpp"

namespace zn::bench {
namespace {

constexpr std::size_t ROUTE = 8;

RgbaImage capture(std::uint32_t width, std::uint32_t height) {
  const TerrainTemplate& route = template_set().at(ROUTE);
  const test::TabMapView view{width,
                              height,
                              -0.15f * static_cast<float>(width),
                              -0.2f * static_cast<float>(height),
                              1.2f * static_cast<float>(width) / static_cast<float>(route.width),
                              false};
  RgbaImage frame = test::draw_tab_map(route, *context_tile(ROUTE), view);
  test::draw_marker(frame, static_cast<int>(width / 2), static_cast<int>(height / 2), 7);
  return frame;
}

void BM_FindPlayerMarker(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const RgbaImage frame = capture(width, height);
  bool found = false;
  for (auto _ : state) {
    const auto marker = find_player_marker(frame);
    found = marker.has_value();
    benchmark::DoNotOptimize(marker);
  }
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_FindPlayerMarker)
    ->Name("player_marker/search")
    ->Args({1920, 1080})
    ->Args({2560, 1440})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
