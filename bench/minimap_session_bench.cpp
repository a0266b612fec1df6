// The minimap session step on a tracking frame (the view moved 2 pixels, a job in flight so
// none is sent) and one per-template job without fix, hint or context (the global search in
// each candidate template), on the AVX2 path and the scalar one. The step's p50 and p99 are
// counters in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_inputs.hpp"
#include "minimap/annular_patch.hpp"
#include "minimap/minimap_session.hpp"
#include "minimap/template_registration.hpp"
#include "support/play_minimap.hpp"

namespace zn::bench {
namespace {

using std::chrono::milliseconds;

const test::MinimapView VIEW{3, 0.4, 0.55, 0.1};

// Two frames 2 pixels of a 216-pixel minimap apart.
const RgbaImage& frame(int which) {
  static const RgbaImage& a = *new RgbaImage(test::play_minimap(VIEW));
  // The view scale is the share of the template's width that the minimap spans, so 2 of its 216
  // pixels are 0.1 * 2 / 216, about 0.0009, and x goes from 0.4 to about 0.4009.
  static const RgbaImage& b = *new RgbaImage(test::play_minimap(
      {VIEW.template_index, VIEW.x + VIEW.scale * 2.0 / 216.0, VIEW.y, VIEW.scale}));
  return which == 0 ? a : b;
}

// Takes its own copy, so sorting leaves the caller's order alone. The rank is cut down, not
// interpolated: with 100 values, q = 0.99 gives 98.01 and so index 98, the second largest. The
// empty check also keeps size() - 1 from wrapping round.
double quantile_ms(std::vector<double> v, double q) {
  std::ranges::sort(v);
  return v.empty() ? 0.0 : v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

// Sets up by hand a session that already holds a fix, a reference patch and a signature, all taken
// from frame 0, then times each step on its own, since percentiles need the single durations.
void tracking_step(benchmark::State& state, Path path) {
  const PathChoice choice(path);
  MonotonicInstant now{std::chrono::hours(1)};
  auto epoch = std::make_shared<JobEpoch>(0);
  // The queue is not read here; the binding keeps the receiving end alive until the function
  // returns.
  auto [jobs, queue] = make_bounded_channel<MinimapJob>(1);
  const MinimapLink link{std::move(jobs), epoch};
  MinimapSessionHooks hooks = default_minimap_session_hooks();
  // Captured by reference, so moving now forward in the loop moves the session's clock. That makes
  // a run independent of real time, and now has to outlive the session.
  hooks.now = [&now] { return now; };
  MinimapSession session({VIEW.template_index}, std::nullopt, now, nullptr, link, hooks);
  // A job in flight whose reply never comes: tracking alone, no dispatch.
  auto [reply, waiting] = make_unbounded_channel<MinimapReply>();
  session.pending_reply.emplace(std::move(waiting));
  // Repeats VIEW's numbers in another order, scale before x and y, so a change to VIEW has to be
  // made here too.
  session.fix = {VIEW.template_index, 0.1f, 0.4f, 0.55f, 0.8f, 0.8f, PlaneKind::luminance};
  session.reference_patch = minimap_ring_patch(frame(0));
  session.signature = minimap_signature(frame(0));
  session.signature_valid = true;
  session.tracked_at = now;
  (void)frame(1);  // rendered before the timing
  std::vector<double> ms;
  // Starts on frame 1 because the reference patch shows frame 0; the first step already sees a
  // 2-pixel move.
  int which = 1;
  std::size_t tracked = 0;
  for (auto _ : state) {
    now += milliseconds(16);
    session.confirmed_at = now;  // keeps the fix from ageing out
    const auto start = std::chrono::steady_clock::now();
    const MinimapStepResult r = step_minimap_session(session, frame(which), link);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    tracked += r.fix.kind != PlaneKind::none && r.status == MINIMAP_TRACKED ? 1 : 0;
    // Swapping the frames moves the view 2 pixels there and back, so it never drifts away from the
    // fix.
    which = 1 - which;
  }
  state.counters["p50_ms"] = quantile_ms(ms, 0.5);
  state.counters["p99_ms"] = quantile_ms(ms, 0.99);
  // A share below 1 means that the percentiles include steps that did not end as tracked.
  state.counters["tracked_share"] = static_cast<double>(tracked) / static_cast<double>(ms.size());
}

// Candidates count up from the template the frame was drawn from: 2 gives templates 3 and 4, 6
// gives 3 to 8. Only the first is the right answer.
void per_template_job(benchmark::State& state, std::uint64_t count, Path path) {
  const PathChoice choice(path);
  std::vector<std::uint64_t> candidates;
  for (std::uint64_t t = 0; t < count; ++t) candidates.push_back(VIEW.template_index + t);
  auto [reply, answers] = make_unbounded_channel<MinimapReply>();
  const MinimapJob job{std::move(reply), candidates,  frame(0), MonotonicInstant{}, {}, 1,
                       nullptr,          std::nullopt};
  const JobEpoch epoch{1};
  MatchCandidate chosen;
  for (auto _ : state) {
    // New states on every pass, so that no job starts from what an earlier one left in them.
    std::vector<TemplateTrackState> states(candidates.size());
    for (std::size_t i = 0; i < states.size(); ++i) states[i].template_index = candidates[i];
    chosen =
        choose_between_templates(register_in_templates(job, states, epoch, MonotonicInstant{}));
    benchmark::DoNotOptimize(chosen);
  }
  // Both counters describe the last pass only; cells_off is -1 when no placement was found.
  state.counters["found_template"] = static_cast<double>(chosen.template_index);
  state.counters["cells_off"] =
      chosen.kind == PlaneKind::none ? -1.0 : test::cells_off(chosen, VIEW);
}

BENCHMARK_CAPTURE(tracking_step, avx2, Path::avx2)
    ->Name("minimap_step/tracking/avx2")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(tracking_step, scalar, Path::scalar)
    ->Name("minimap_step/tracking/scalar")
    ->Unit(benchmark::kMicrosecond);
// The macro only turns the case name into text, which is why 2 / avx2 compiles; Name then replaces
// the whole label.
BENCHMARK_CAPTURE(per_template_job, 2 / avx2, 2, Path::avx2)
    ->Name("per_template_job_2/avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_template_job, 2 / scalar, 2, Path::scalar)
    ->Name("per_template_job_2/scalar")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_template_job, 6 / avx2, 6, Path::avx2)
    ->Name("per_template_job_6/avx2")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_template_job, 6 / scalar, 6, Path::scalar)
    ->Name("per_template_job_6/scalar")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
