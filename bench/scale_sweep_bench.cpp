// One (0.09, 11, 6) sweep of a route template's feature plane against a 142 x 80 high-passed
// feature query that shows it at scale 0.75, as the Tab-map refinement runs it, and its three
// stages timed apart over the same eleven steps: resampling the windows, high-passing them
// and the shift searches. bench/run prints each stage's share of the whole sweep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_inputs.hpp"
#include "core/local_mean.hpp"
#include "core/plane_resample.hpp"
#include "core/scale_sweep.hpp"

namespace zn::bench {
namespace {

constexpr std::size_t QUERY_WIDTH = 142;
constexpr std::size_t QUERY_HEIGHT = 80;
constexpr float SCALE = 0.75f;
constexpr int LEFT = 20;
constexpr int TOP = 6;

// Entry i of resampled and of high_passed belongs to plan.steps[i], so the three have to stay in
// the same order and of equal length. The route points into the template set and is not owned.
struct SweepCase {
  const TerrainTemplate* route = nullptr;
  Plane query;
  MatchCandidate candidate;
  SweepPlan plan;
  std::vector<Plane> resampled;
  std::vector<Plane> high_passed;
};

// Built on the first call and shared by all four benchmarks, so the stages work on the same input
// as the whole sweep. Each benchmark calls it before its loop, which keeps the building out of the
// timing.
const SweepCase& sweep_case() {
  static const SweepCase& c = *[] {
    auto* out = new SweepCase;
    const TemplateSet& templates = template_set();
    // Takes the first template that is not the overview. The search has no end check, so the set
    // must hold at least one other.
    std::size_t index = 0;
    while (templates[index].name == SANCTUARY_OVERVIEW) ++index;
    out->route = &templates[index];
    const TerrainTemplate& route = *out->route;

    // The query: grey synthetic terrain with the template's feature plane laid over it.
    Plane query = frame_to_luma_grid(synthetic_capture(QUERY_WIDTH * 6, QUERY_HEIGHT * 6, 3),
                                     QUERY_WIDTH, QUERY_HEIGHT);
    // 0.75 * 142 is 106.5, which rounds to 107 cells. The height follows from the aspect, for
    // example 54 rows at an aspect of 2; the lower bound of 0.1 keeps a zero aspect from dividing.
    const auto width = static_cast<std::size_t>(std::round(SCALE * QUERY_WIDTH));
    const auto height = static_cast<std::size_t>(std::round(width / std::max(route.aspect, 0.1f)));
    const Plane shown = resample_plane_window(route.feature, route.width, route.height, width,
                                              height, 0, width, 0, height);
    // All 107 columns fit, as 20 + 107 is below 142, while rows past 74 would be cut off. Only
    // values are replaced; the weights stay those of the terrain grid.
    for (std::size_t y = 0; y < height && TOP + y < QUERY_HEIGHT; ++y) {
      for (std::size_t x = 0; x < width && LEFT + x < QUERY_WIDTH; ++x) {
        query.values[(TOP + y) * QUERY_WIDTH + LEFT + x] = shown.values[y * width + x];
      }
    }
    out->query = remove_local_mean(query, 5);

    out->candidate.template_index = index;
    // The candidate starts 3 percent too large, one cell too far right and one too high, so the
    // sweep has an error to correct.
    out->candidate.scale = SCALE * 1.03f;
    out->candidate.x = (LEFT + 1.0f) / QUERY_WIDTH;
    out->candidate.y = (TOP - 1.0f) / QUERY_HEIGHT;
    out->candidate.kind = PlaneKind::feature;
    // The span, step count and radius must equal those in BM_Sweep, or the stages would time other
    // work than the whole.
    out->plan = plan_sweep(route, nullptr, out->query, out->candidate, 0.09f, 11, 6);
    for (const SweepStep& step : out->plan.steps) {
      out->resampled.push_back(resample_sweep_window(out->plan.source, step));
      out->high_passed.push_back(remove_local_mean(out->resampled.back(), SWEEP_HIGH_PASS_RADIUS));
    }
    return out;
  }();
  return c;
}

// Gets the query and the candidate but none of the prepared plan or planes, so its time covers
// more than the search alone.
void BM_Sweep(benchmark::State& state) {
  const SweepCase& c = sweep_case();
  const CancelFlag cancel;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        sweep_candidate_scales(c.query, c.candidate, 0.09f, 11, 6, POLARITY_EITHER, cancel));
  }
}

void BM_Resample(benchmark::State& state) {
  const SweepCase& c = sweep_case();
  for (auto _ : state) {
    for (const SweepStep& step : c.plan.steps) {
      benchmark::DoNotOptimize(resample_sweep_window(c.plan.source, step));
    }
  }
}

// Reads the windows prepared in sweep_case, so no resampling is counted here.
void BM_HighPass(benchmark::State& state) {
  const SweepCase& c = sweep_case();
  for (auto _ : state) {
    for (const Plane& window : c.resampled) {
      benchmark::DoNotOptimize(remove_local_mean(window, SWEEP_HIGH_PASS_RADIUS));
    }
  }
}

void BM_Search(benchmark::State& state) {
  const SweepCase& c = sweep_case();
  for (auto _ : state) {
    // The index pairs each high-passed window with the step it was made for. The radius of 6 is
    // the one the plan was made with.
    for (std::size_t i = 0; i < c.plan.steps.size(); ++i) {
      benchmark::DoNotOptimize(search_sweep_step(c.query, c.high_passed[i], c.plan.steps[i],
                                                 c.plan.valid_query_cells, 6, POLARITY_EITHER));
    }
  }
}

BENCHMARK(BM_Sweep)->Name("scale_sweep/whole")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resample)->Name("scale_sweep/resample")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HighPass)->Name("scale_sweep/high_pass")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search)->Name("scale_sweep/search")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
