// One tracker step on a 1920 x 1080 Tab map, as the vision loop runs it on every Tab-map
// frame: the map drifts a few pixels between frames and zooms one notch on every tenth,
// so that each step misses the cache and searches. Median and p99 over 100 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/tab_map_capture.hpp"
#include "tabmap/placement_tracker.hpp"

namespace zn::bench {
namespace {

constexpr std::size_t ROUTE = 8;
constexpr std::uint32_t W = 1920, H = 1080;
constexpr std::size_t FRAMES = 10;

struct Frames {
  std::vector<RgbaImage> captures;
  MatchCandidate first;
};

const Frames& frames() {
  static const Frames& f = *[] {
    auto* out = new Frames;
    const TerrainTemplate& route = template_set().at(ROUTE);
    for (std::size_t i = 0; i < FRAMES; ++i) {
      const float zoom = i == FRAMES - 1 ? std::exp2(1.0f / 8.0f) : 1.0f;
      const float scale = 1.2f * zoom;
      test::TabMapView view{W,
                            H,
                            (-0.15f * zoom + 0.5f * (1 - zoom)) * W + 4.0f * i,
                            (-0.2f * zoom + 0.5f * (1 - zoom)) * H - 3.0f * i,
                            scale * W / route.width,
                            false};
      out->captures.push_back(
          test::draw_tab_map(route, *context_tile(ROUTE), view, static_cast<std::uint32_t>(i)));
      if (i == 0) {
        out->first = test::true_placement(route, view);
        out->first.template_index = ROUTE;
        out->first.kind = PlaneKind::luminance;
      }
    }
    return out;
  }();
  return f;
}

double p99(const std::vector<double>& times) {
  std::vector<double> sorted = times;
  std::ranges::sort(sorted);
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void BM_TrackerStep(benchmark::State& state) {
  const Frames& f = frames();
  static MatchCandidate prior = f.first;
  static std::size_t next = 0;
  for (auto _ : state) {
    const MatchCandidate answer =
        track_tab_map_placement(f.captures[next % FRAMES], prior, POLARITY_AS_IS);
    benchmark::DoNotOptimize(answer);
    if (answer.kind != PlaneKind::none) prior = answer;
    ++next;
  }
  state.counters["score"] = prior.score;
}
BENCHMARK(BM_TrackerStep)
    ->Name("placement_tracker/step_1920x1080")
    ->Iterations(1)
    ->Repetitions(100)
    ->ComputeStatistics("p99", p99)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
