// The HUD scale search of the minimap registration thread in a Tab-map context of about 300
// cells per template width: 16 minimap sizes around the true one over the whole context, on
// one thread (AVX2 and scalar) and split over two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <vector>

#include "bench_inputs.hpp"
#include "minimap/tab_map_matching.hpp"
#include "support/minimap_capture.hpp"

namespace zn::bench {
namespace {

const test::DrawnMinimap VIEW{3, 0.4f, 0.55f, 0.2f, 216};

struct Inputs {
  TabMapContextHandle context = test::context_for(VIEW.template_index);
  RgbaImage crop = test::draw_minimap(VIEW);
  std::vector<std::uint64_t> sizes;
  Inputs() {
    for (std::uint64_t n = 52; n < 68; ++n) sizes.push_back(n);
  }
};

const Inputs& inputs() {
  static const Inputs& in = *new Inputs();
  return in;
}

void report_best(benchmark::State& state, const std::vector<MatchCandidate>& found) {
  const auto best = std::ranges::max_element(found, {}, &MatchCandidate::score);
  if (best == found.end()) return;
  state.counters["best_size"] = best->scale * inputs().context->cells_per_unit_x;
  state.counters["best_score"] = best->score;
}

void hud_scales_sequential(benchmark::State& state, Path path) {
  const PathChoice choice(path);
  const Inputs& in = inputs();
  std::vector<MatchCandidate> found;
  for (auto _ : state) {
    found = search_hud_scales(in.sizes, *in.context, in.crop, std::nullopt);
    benchmark::DoNotOptimize(found);
  }
  report_best(state, found);
}

void hud_scales_parallel(benchmark::State& state) {
  const Inputs& in = inputs();
  const std::span<const std::uint64_t> sizes(in.sizes);
  std::vector<MatchCandidate> found;
  for (auto _ : state) {
    found =
        search_hud_scales_parallel(*in.context, in.crop, std::nullopt,
                                   sizes.first(sizes.size() / 2), sizes.subspan(sizes.size() / 2));
    benchmark::DoNotOptimize(found);
  }
  report_best(state, found);
}

BENCHMARK_CAPTURE(hud_scales_sequential, avx2, Path::avx2)
    ->Name("hud_scales/avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hud_scales_sequential, scalar, Path::scalar)
    ->Name("hud_scales/scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(hud_scales_parallel)->Name("hud_scales_two_threads")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
