// One pass of the vision loop on 1080p frames, the capture left out: a full pass on the
// Tab map while its registration request is in flight, a full pass on the play view that
// starts a minimap session, and the fast path (the minimap square, the probe every 150 ms).
// The registration threads are left out too: their queues are held but never read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "assetgen/screen.hpp"
#include "support/development_screens.hpp"
#include "vision/vision_branches.hpp"
#include "vision/vision_loop.hpp"

namespace zn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t W = 1920;
constexpr std::int32_t H = 1080;

const RgbaImage& play_frame() {
  static const RgbaImage frame = [] {
    const auto& route = assetgen::screen_world().layout().routes[4];
    const assetgen::PlayScene scene{4, route.path[10], 0.2, 1.0, 0.5};
    return test::to_rgba(
        assetgen::render_play(assetgen::screen_world(), {W, H, 0}, scene, {}, 1).picture);
  }();
  return frame;
}

assetgen::TabMapScene tab_map_scene() {
  const auto& route = assetgen::screen_world().layout().routes[4];
  assetgen::TabMapScene scene;
  scene.view.pixels_per_unit = 1.5 * W / route.bounds.width;
  const auto c = route.path[route.path.size() / 2];
  scene.view.origin_x = 0.5 * W - c.x * scene.view.pixels_per_unit;
  scene.view.origin_y = 0.5 * H - c.y * scene.view.pixels_per_unit / assetgen::kSanctuaryAspect;
  scene.player = c;
  return scene;
}

const RgbaImage& tab_map_frame() {
  static const RgbaImage frame = test::to_rgba(
      assetgen::render_tabmap(assetgen::screen_world(), {W, H, 0}, tab_map_scene(), {}, 1).picture);
  return frame;
}

// The registration of the Tab-map frame at its true place (route 4 is template 5).
RankedMatch true_registration() {
  const assetgen::MapView view = tab_map_scene().view;
  const NormRect b = template_set()[5].bounds;
  MatchCandidate best{5,
                      static_cast<float>(b.width * view.pixels_per_unit / W),
                      static_cast<float>(view.to_x(b.x) / W),
                      static_cast<float>(view.to_y(b.y) / H),
                      0.6f,
                      0.6f,
                      PlaneKind::feature};
  return {best, 0.3f};
}

// A loop over a fake clock and a screen showing one frame; the time spent copying out of the
// frame is kept apart.
struct LoopRig {
  explicit LoopRig(const RgbaImage& screen_frame, bool manual_route) : screen(screen_frame) {
    auto [tab_sender, tab_receiver] = make_bounded_channel<TabRegistrationRequest>(1);
    auto [job_sender, job_receiver] = make_bounded_channel<MinimapJob>(1);
    tab_requests.emplace(std::move(tab_receiver));
    jobs.emplace(std::move(job_receiver));
    VisionDeps deps;
    deps.now = [this] { return now; };
    deps.find_window = [] { return GameWindowInfo{"Diablo IV", 0, 0, W, H, true, true}; };
    deps.capture = [this](std::int32_t x, std::int32_t y, std::int32_t w,
                          std::int32_t h) -> std::expected<CapturedFrame, std::string> {
      const auto start = Clock::now();
      CapturedFrame frame =
          crop(screen, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
               static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
      in_capture += Clock::now() - start;
      return frame;
    };
    deps.release_capture = [] {};
    deps.classify = classify_screen;
    deps.reduced_mode = [] { return false; };
    deps.check_memory_pressure = [] {};
    deps.start_terrain_index = [] {};
    deps.park = [this](VisionClock::duration d) { now += d; };
    auto control = std::make_shared<SharedControl>();
    if (manual_route) control->publish_selection({std::nullopt, template_set()[5].name, true});
    std::vector<std::string> names;
    for (const TerrainTemplate& t : template_set()) names.push_back(t.name);
    loop.emplace(control, slot, std::move(deps),
                 std::make_unique<LiveVisionBranches>(
                     std::move(tab_sender),
                     MinimapLink{std::move(job_sender), std::make_shared<JobEpoch>(0)}),
                 std::move(names));
  }

  // The pass's own time, without the copy out of the screen.
  double pass_seconds() {
    in_capture = {};
    const auto start = Clock::now();
    loop->run_pass();
    return std::chrono::duration<double>(Clock::now() - start - in_capture).count();
  }

  const RgbaImage& screen;
  std::shared_ptr<SnapshotSlot> slot = std::make_shared<SnapshotSlot>();
  VisionClock::time_point now{};
  Clock::duration in_capture{};
  std::optional<Receiver<TabRegistrationRequest>> tab_requests;
  std::optional<Receiver<MinimapJob>> jobs;
  std::optional<VisionLoop> loop;
};

void report(benchmark::State& state, std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  if (seconds.empty()) return;
  state.counters["median_ms"] = 1e3 * seconds[seconds.size() / 2];
  state.counters["p99_ms"] = 1e3 * seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
}

// Tab-map passes in a row, paced as the loop paces them: while the request is in flight
// (never answered), or once it is answered at the true place (tracking, the player marker
// every 250 ms, the region hint and its context). The dungeon label is checked every 1.5 s.
void tab_map_pass(benchmark::State& state, bool answered) {
  LoopRig rig(tab_map_frame(), false);
  if (answered) {
    rig.pass_seconds();
    auto request = rig.tab_requests->try_receive();
    if (!request) {
      state.SkipWithError("no request sent");
      return;
    }
    request->reply.try_send({std::nullopt, true_registration(), request->frame});
    rig.pass_seconds();
    const auto snapshot = rig.slot->take();
    if (!snapshot || !snapshot->tab_map) {
      state.SkipWithError("the answer was not taken");
      return;
    }
  }
  std::vector<double> seconds;
  for (auto _ : state) {
    const double s = rig.pass_seconds();
    state.SetIterationTime(s);
    seconds.push_back(s);
  }
  report(state, seconds);
}
BENCHMARK_CAPTURE(tab_map_pass, request_in_flight, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(tab_map_pass, registered, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// The first pass on the play view: classification, the minimap rectangle and a new session.
void play_view_full_pass(benchmark::State& state) {
  std::vector<double> seconds;
  for (auto _ : state) {
    state.PauseTiming();
    LoopRig rig(play_frame(), true);
    state.ResumeTiming();
    const double s = rig.pass_seconds();
    state.SetIterationTime(s);
    seconds.push_back(s);
  }
  report(state, seconds);
}
BENCHMARK(play_view_full_pass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// After a full pass, passes on the minimap square alone with a probe every 150 ms.
void fast_path_pass(benchmark::State& state) {
  LoopRig rig(play_frame(), true);
  rig.pass_seconds();
  std::vector<double> seconds;
  for (auto _ : state) {
    const double s = rig.pass_seconds();
    state.SetIterationTime(s);
    seconds.push_back(s);
  }
  report(state, seconds);
}
BENCHMARK(fast_path_pass)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
}  // namespace zn

BENCHMARK_MAIN();
