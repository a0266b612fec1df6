// The descriptor stage of the Tab-map placement search on a 1080p capture of a route area
// at scale 1 (accepted in the first pass), with the query planes built apart; and a capture
// whose template is not allowed, which runs both passes and every refinement.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/context_tiles.hpp"
#include "core/template_set.hpp"
#include "core/terrain_index.hpp"
#include "support/tab_map_capture.hpp"
#include "tabmap/descriptor_stage.hpp"

namespace zn::bench {
namespace {

constexpr std::uint64_t ROUTE = 3;

const RgbaImage& route_capture() {
  static const RgbaImage& image = *new RgbaImage(
      test::tab_capture_of(template_set()[ROUTE], *context_tile(ROUTE), 1920, 1080, 5));
  return image;
}

std::vector<std::uint64_t> allowed_templates(bool with_route) {
  std::vector<std::uint64_t> allowed;
  for (std::uint64_t t = 0; t < template_set().size(); ++t) {
    if (with_route || t != ROUTE) allowed.push_back(t);
  }
  return allowed;
}

void BM_PlacementQueries(benchmark::State& state) {
  const std::vector<std::uint64_t> allowed = allowed_templates(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        build_placement_queries(route_capture(), {allowed, POLARITY_AS_IS, CancelFlag{}}));
  }
}
BENCHMARK(BM_PlacementQueries)->Unit(benchmark::kMillisecond);

void BM_DescriptorStage(benchmark::State& state) {
  const bool route_allowed = state.range(0) != 0;
  const std::vector<std::uint64_t> allowed = allowed_templates(route_allowed);
  const PlacementQueries queries =
      *build_placement_queries(route_capture(), {allowed, POLARITY_AS_IS, CancelFlag{}});
  small_terrain_index();
  large_terrain_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        run_descriptor_stage(queries, {allowed, POLARITY_AS_IS, CancelFlag{}}));
  }
  state.SetLabel(route_allowed ? "route allowed" : "route left out");
}
BENCHMARK(BM_DescriptorStage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
