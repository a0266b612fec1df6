// The vision thread of the windows build, over the real desktop calls, against the stand-in
// game showing frames of a recorded session.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "core/low_power.hpp"
#include "stand_in_game_process.hpp"
#include "vision/vision_worker.hpp"

namespace zn {
namespace {

using namespace std::chrono_literals;

constexpr GameClient SESSION_CLIENT{1280, 720, 60, 40};

std::string fixture(const char* name) { return std::string(ZN_E2E_FIXTURE_DIR) + "/" + name; }

// The screen kinds published while the game shows a picture, until `wanted` or the time-out.
std::set<std::string> kinds_while_shown(SnapshotSlot& slot, const char* picture,
                                        const std::string& wanted) {
  StandInGame game(SESSION_CLIENT, fixture(picture));
  EXPECT_NE(game.window(), nullptr) << picture;
  std::set<std::string> kinds;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!kinds.contains(wanted) && std::chrono::steady_clock::now() < deadline) {
    if (auto snapshot = slot.take();
        snapshot && snapshot->window.found && snapshot->window.focused) {
      kinds.insert(snapshot->screen_kind);
    }
    std::this_thread::sleep_for(20ms);
  }
  return kinds;
}

TEST(VisionLoopUnderWine, PublishesTheScreenKindsTheFramesShow) {
  // As the program under Wine, where the overlay's capture exclusion fails for lack of memory.
  set_memory_pressure();
  ASSERT_TRUE(reduced_mode());
  auto control = std::make_shared<SharedControl>();
  auto slot = std::make_shared<SnapshotSlot>();
  auto vision = spawn_vision_thread(control, std::nullopt, slot, 0);
  ASSERT_TRUE(vision);

  EXPECT_EQ(kinds_while_shown(*slot, "session-tab-map.png", "world_map"),
            std::set<std::string>{"world_map"});
  EXPECT_EQ(kinds_while_shown(*slot, "session-play-view.png", "in_game"),
            std::set<std::string>{"in_game"});

  control->request_stop();
  control->wake_worker();
  vision->join();
}

}  // namespace
}  // namespace zn
