// One global minimap search as the minimap registration thread runs it per job and
// template: the 216-pixel minimap of a play screen (template 3 at view scale 0.1) over the
// 11 view scales, in the feature plane and in the luminance context tile, on the AVX2 path
// and the scalar one.
#include <benchmark/benchmark.h>

#include <optional>

#include "bench_inputs.hpp"
#include "minimap/minimap_matching.hpp"
#include "support/play_minimap.hpp"

namespace zn::bench {
namespace {

constexpr float VIEW_SCALES[] = {0.05f,  0.055f, 0.065f, 0.08f, 0.1f, 0.125f,
                                 0.155f, 0.19f,  0.235f, 0.29f, 0.36f};
const test::MinimapView VIEW{3, 0.4, 0.55, 0.1};

const RgbaImage& minimap_crop() {
  static const RgbaImage& crop = *new RgbaImage(test::play_minimap(VIEW));
  return crop;
}

void search_over_scales(benchmark::State& state, PlaneKind kind, Path path) {
  const PathChoice choice(path);
  const RgbaImage& crop = minimap_crop();
  // The template planes are built once, outside the timing, as the cache keeps them.
  MatchCandidate found = search_minimap_over_scales(crop, VIEW.template_index, VIEW_SCALES,
                                                    POLARITY_EITHER, kind, std::nullopt);
  for (auto _ : state) {
    found = search_minimap_over_scales(crop, VIEW.template_index, VIEW_SCALES, POLARITY_EITHER,
                                       kind, std::nullopt);
    benchmark::DoNotOptimize(found);
  }
  state.counters["cells_off"] = test::cells_off(found, VIEW);
}

BENCHMARK_CAPTURE(search_over_scales, feature / avx2, PlaneKind::feature, Path::avx2)
    ->Name("minimap_over_scales/feature/avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search_over_scales, feature / scalar, PlaneKind::feature, Path::scalar)
    ->Name("minimap_over_scales/feature/scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search_over_scales, luminance / avx2, PlaneKind::luminance, Path::avx2)
    ->Name("minimap_over_scales/luminance/avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search_over_scales, luminance / scalar, PlaneKind::luminance, Path::scalar)
    ->Name("minimap_over_scales/luminance/scalar")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
