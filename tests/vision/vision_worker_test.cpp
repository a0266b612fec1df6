#include "vision/vision_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace zn {
namespace {

using namespace std::chrono_literals;

// Registration threads that only wait for their queue to close.
struct FakeRegistrations {
  std::promise<void> tab_ended, minimap_ended;
  std::shared_ptr<Parker> tab_wakes;
  std::shared_ptr<const JobEpoch> epoch;
  bool fail_minimap = false;

  RegistrationStarters starters() {
    RegistrationStarters s;
    s.tab = [this](std::shared_ptr<Parker> vision) {
      tab_wakes = std::move(vision);
      auto [sender, receiver] = make_bounded_channel<TabRegistrationRequest>(1);
      std::thread([r = std::move(receiver), this]() mutable {
        while (r.receive()) {
        }
        tab_ended.set_value();
      }).detach();
      return std::move(sender);
    };
    s.minimap = [this](LandmarkFolder, std::shared_ptr<const JobEpoch> e)
        -> std::expected<Sender<MinimapJob>, const char*> {
      epoch = std::move(e);
      if (fail_minimap) return std::unexpected(MINIMAP_REGISTRATION_START_FAILED);
      auto [sender, receiver] = make_bounded_channel<MinimapJob>(1);
      std::thread([r = std::move(receiver), this]() mutable {
        while (r.receive()) {
        }
        minimap_ended.set_value();
      }).detach();
      return std::move(sender);
    };
    return s;
  }
};

VisionDeps idle_deps() {
  VisionDeps deps;
  deps.now = [] { return VisionClock::now(); };
  deps.find_window = [] { return GameWindowInfo{}; };
  deps.release_capture = [] {};
  deps.reduced_mode = [] { return true; };
  deps.park = [](VisionClock::duration) { std::this_thread::sleep_for(1ms); };
  return deps;
}

TEST(VisionWorker, StopEndsTheLoopAndBothRegistrationThreads) {
  FakeRegistrations fakes;
  auto control = std::make_shared<SharedControl>();
  auto slot = std::make_shared<SnapshotSlot>();
  std::promise<std::optional<std::string>> outcome;
  std::thread vision([&] {
    outcome.set_value(run_vision_worker(control, std::nullopt, slot, idle_deps(), fakes.starters(),
                                        TemplateSet{}));
  });
  // The idle loop publishes "searching"; then shutdown stops it.
  for (int i = 0; i < 2000 && !slot->take(); ++i) std::this_thread::sleep_for(1ms);
  control->request_stop();
  control->wake_worker();
  vision.join();
  EXPECT_EQ(outcome.get_future().get(), std::nullopt);
  EXPECT_EQ(fakes.tab_ended.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(fakes.minimap_ended.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(*fakes.epoch, 0u);
}

TEST(VisionWorker, MinimapThreadThatCannotStartEndsTheVisionThreadWithItsReason) {
  FakeRegistrations fakes;
  fakes.fail_minimap = true;
  const auto reason = run_vision_worker(std::make_shared<SharedControl>(), std::nullopt,
                                        std::make_shared<SnapshotSlot>(), idle_deps(),
                                        fakes.starters(), TemplateSet{});
  EXPECT_EQ(reason, MINIMAP_REGISTRATION_START_FAILED);
  EXPECT_EQ(fakes.tab_ended.get_future().wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace zn
