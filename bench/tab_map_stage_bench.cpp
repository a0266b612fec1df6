// The Tab-map stage of a minimap registration job without fix or hint, in a context of about
// 300 cells per template width (18 sizes). The whole stage with AVX2 (ring search, then the
// HUD scale stage when it finds nothing) and without (HUD scale stage only), on a drawn
// minimap too plain for the ring search, so that both run. The ring search alone on a play
// screen's minimap in the context of a Tab-map screen, which it finds ("found" 1).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_inputs.hpp"
#include "minimap/tab_map_ring_search.hpp"
#include "minimap/tab_map_stage.hpp"
#include "platform/cpu.hpp"
#include "support/minimap_capture.hpp"
#include "support/tab_map_screen_context.hpp"

namespace zn::bench {
namespace {

const test::DrawnMinimap VIEW{5, 0.45f, 0.55f, 0.15f, 216};

struct Inputs {
  TabMapContextHandle context = test::context_for(VIEW.template_index);
  MinimapJob job{make_unbounded_channel<MinimapReply>().first,
                 {VIEW.template_index},
                 test::draw_minimap(VIEW),
                 {},
                 {},
                 0,
                 context,
                 {}};
  std::vector<std::uint64_t> sizes = tab_map_stage_sizes(context->cells_per_unit_x);
};

const Inputs& inputs() {
  static const Inputs& in = *new Inputs();
  return in;
}

// A view the ring search settles on its own.
const test::MinimapView PLAY_VIEW{12, 0.55, 0.5, 0.204};

struct PlayInputs {
  TabMapContextHandle context = test::context_from_screen(PLAY_VIEW.template_index);
  RgbaImage minimap = test::play_minimap(PLAY_VIEW);
  std::vector<std::uint64_t> sizes = tab_map_stage_sizes(context->cells_per_unit_x);
};

const PlayInputs& play_inputs() {
  static const PlayInputs& in = *new PlayInputs();
  return in;
}

void report(benchmark::State& state, const MatchCandidate& fix, const TabMapContext& context) {
  state.counters["found"] = fix.kind == PlaneKind::none ? 0 : 1;
  state.counters["size"] = fix.scale * context.cells_per_unit_x;
}

void tab_map_stage(benchmark::State& state, Path path) {
  const PathChoice choice(path);
  const Inputs& in = inputs();
  MatchCandidate fix;
  for (auto _ : state) {
    fix = run_tab_map_stage(in.job, *in.context);
    benchmark::DoNotOptimize(fix);
  }
  report(state, fix, *in.context);
}

void ring_search_alone(benchmark::State& state) {
  const platform::CpuFeatures cpu = platform::cpu_features();
  if (!cpu.avx2 || !cpu.fma) {
    state.SkipWithError("needs AVX2 and FMA");
    return;
  }
  const PlayInputs& in = play_inputs();
  MatchCandidate fix;
  for (auto _ : state) {
    fix = ring_search(*in.context, in.minimap, in.sizes, std::nullopt);
    benchmark::DoNotOptimize(fix);
  }
  report(state, fix, *in.context);
}

BENCHMARK_CAPTURE(tab_map_stage, avx2, Path::avx2)
    ->Name("tab_map_stage/avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tab_map_stage, scalar, Path::scalar)
    ->Name("tab_map_stage/scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ring_search_alone)->Name("ring_search")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
