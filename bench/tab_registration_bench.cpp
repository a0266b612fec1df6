// How quickly the registration thread lets go of a request that the vision loop cancels:
// from setting the flag to the thread's dropping the request (its reply channel closing),
// with 8 search workers, while a 1920 x 1080 picture of terrain that belongs to no template
// is searched, so that every stage runs. The flag is set after a share of the time the whole
// search takes on this machine (measured first): early, as the vision loop may, and later,
// in the costlier stages; a fixed delay would outlast the search on a fast machine.
// "registration" is the whole search of the same picture, for scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench_inputs.hpp"
#include "core/low_power.hpp"
#include "core/template_set.hpp"
#include "platform/cpu.hpp"
#include "tabmap/tab_registration.hpp"

namespace zn::bench {
namespace {

constexpr std::uint32_t W = 1920, H = 1080;

std::shared_ptr<const CapturedFrame> unknown_terrain() {
  static const std::shared_ptr<const CapturedFrame>& frame =
      *new std::shared_ptr<const CapturedFrame>(
          std::make_shared<const CapturedFrame>(synthetic_capture(W, H, 3)));
  return frame;
}

std::vector<std::uint64_t> all_templates() {
  std::vector<std::uint64_t> all(template_set().size());
  for (std::uint64_t t = 0; t < all.size(); ++t) all[t] = t;
  return all;
}

platform::SystemOverrides sixteen_processors() {
  platform::SystemOverrides overrides;
  overrides.logical_processors = 16;  // 8 search workers
  return overrides;
}

void BM_CancelToIdle(benchmark::State& state) {
  const platform::ScopedSystemOverrides processors(sixteen_processors());
  if (reduced_mode()) {
    state.SkipWithError("reduced mode limits the pool to 2 workers");
    return;
  }
  const std::shared_ptr<const CapturedFrame> frame = unknown_terrain();
  const std::vector<std::uint64_t> candidates = all_templates();
  // The descriptor indexes and template planes are built on first use, and not cancellable;
  // in the program the terrain index thread builds them ahead.
  register_either_contrast(*frame, candidates, CancelFlag{});
  const auto searched_from = std::chrono::steady_clock::now();
  register_either_contrast(*frame, candidates, CancelFlag{});
  const auto cancel_after =
      (std::chrono::steady_clock::now() - searched_from) * state.range(0) / 100;
  Sender<TabRegistrationRequest> queue = start_tab_registration(std::make_shared<Parker>());
  double worst_ms = 0;
  for (auto _ : state) {
    auto [reply, replies] = make_unbounded_channel<TabRegistrationResult>();
    const CancelFlag cancel;
    if (!queue.try_send({std::move(reply), candidates, frame, cancel})) {
      state.SkipWithError("the thread still holds a request");
      return;
    }
    std::this_thread::sleep_for(cancel_after);
    const auto cancelled_at = std::chrono::steady_clock::now();
    cancel.cancel();
    if (replies.receive()) {
      state.SkipWithError("the search ended before it was cancelled");
      return;
    }
    const std::chrono::duration<double> idle_after =
        std::chrono::steady_clock::now() - cancelled_at;
    state.SetIterationTime(idle_after.count());
    worst_ms = std::max(worst_ms, idle_after.count() * 1e3);
  }
  state.counters["worst_ms"] = worst_ms;
  state.counters["after_ms"] = std::chrono::duration<double, std::milli>(cancel_after).count();
}
BENCHMARK(BM_CancelToIdle)
    ->Name("tab_registration/cancel_to_idle")
    ->ArgName("after_percent")
    ->Arg(10)
    ->Arg(40)
    ->Arg(70)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_Registration(benchmark::State& state) {
  const platform::ScopedSystemOverrides processors(sixteen_processors());
  const std::shared_ptr<const CapturedFrame> frame = unknown_terrain();
  const std::vector<std::uint64_t> candidates = all_templates();
  for (auto _ : state) {
    benchmark::DoNotOptimize(register_either_contrast(*frame, candidates, CancelFlag{}));
  }
}
BENCHMARK(BM_Registration)
    ->Name("tab_registration/registration")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zn::bench

BENCHMARK_MAIN();
