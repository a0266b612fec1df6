// The vision thread of the windows build, over the real desktop calls, against the stand-in
// game showing frames of a recorded session.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/low_power.hpp"
#include "stand_in_game_process.hpp"
#include "vision/vision_worker.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

constexpr GameClient SESSION_CLIENT{1280, 720, 60, 40};

std::string fixture(const char* name) { return std::string(ZN_E2E_FIXTURE_DIR) + "/" + name; }

// The snapshots published while the game is focused and shows a picture, until one is `done`
// or the time-out.
std::vector<WorkerSnapshot> published_while_shown(
    SnapshotSlot& slot, const char* picture,
    const std::function<bool(const WorkerSnapshot&)>& done) {
  StandInGame game(SESSION_CLIENT, fixture(picture));
  EXPECT_NE(game.window(), nullptr) << picture;
  std::vector<WorkerSnapshot> published;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((published.empty() || !done(published.back())) &&
         std::chrono::steady_clock::now() < deadline) {
    if (auto snapshot = slot.take();
        snapshot && snapshot->window.found && snapshot->window.focused) {
      published.push_back(std::move(*snapshot));
    }
    std::this_thread::sleep_for(20ms);
  }
  return published;
}

std::set<std::string> kinds_of(const std::vector<WorkerSnapshot>& published) {
  std::set<std::string> kinds;
  for (const WorkerSnapshot& s : published) kinds.insert(s.screen_kind);
  return kinds;
}

TEST(VisionLoopUnderWine, PublishesTheScreenKindsAndTheTabMapPlacementTheFramesShow) {
  // As the program under Wine, where the overlay's capture exclusion fails for lack of memory.
  set_memory_pressure();
  ASSERT_TRUE(reduced_mode());
  auto control = std::make_shared<SharedControl>();
  auto slot = std::make_shared<SnapshotSlot>();
  auto vision = spawn_vision_thread(control, std::nullopt, slot, 0);
  ASSERT_TRUE(vision);

  const auto on_tab_map = published_while_shown(
      *slot, "session-tab-map.png", [](const WorkerSnapshot& s) { return s.tab_map.has_value(); });
  EXPECT_EQ(kinds_of(on_tab_map), std::set<std::string>{"world_map"});
  // Where the recorded truth puts the shown region (template 8 at scale 1.771, -0.001, 0.064),
  // to 1 % of the client width.
  ASSERT_FALSE(on_tab_map.empty());
  ASSERT_TRUE(on_tab_map.back().tab_map);
  const TabMapPlacement& placed = *on_tab_map.back().tab_map;
  EXPECT_EQ(placed.name, "dry-steppes-jirandai");
  EXPECT_NEAR(placed.x, -0.001, 0.01);
  EXPECT_NEAR(placed.y, 0.064, 0.01);
  EXPECT_NEAR(placed.width, 1.771, 0.01);

  const auto on_play_view =
      published_while_shown(*slot, "session-play-view.png",
                            [](const WorkerSnapshot& s) { return s.screen_kind == "in_game"; });
  EXPECT_EQ(kinds_of(on_play_view), std::set<std::string>{"in_game"});

  control->request_stop();
  control->wake_worker();
  vision->join();
}

}  // namespace
}  // namespace zn
