/*
 * Drives configure_overlay_window against an in-memory window that counts writes and can be told
 * to fail. The call works in a fixed order: extended style, frame, then capture affinity. A
 * failure in the first two is returned as an error, while a failed affinity is merely recorded and
 * printed.
 */
#include "shell/overlay_window.hpp"

#include <gtest/gtest.h>

#include "core/low_power.hpp"
#include "core/system_error_text.hpp"
#include "platform/in_memory_styled_window.hpp"
#include "platform/system_error.hpp"

namespace zn {
namespace {

using platform::WS_EX_LAYERED_BIT;
using platform::WS_EX_NOACTIVATE_BIT;
using platform::WS_EX_TRANSPARENT_BIT;

constexpr platform::WindowHandle WINDOW = 0x1234;
// Stand for styles the call does not own and has to preserve.
constexpr std::uintptr_t OTHER_BITS = 0x00000108;  // WS_EX_TOPMOST | WS_EX_WINDOWEDGE

class OverlayWindowTest : public ::testing::Test {
 protected:
  // Passes the fixture's own window and failure flag, so no test depends on what another left
  // behind.
  std::expected<void, std::string> configure(bool click_through) {
    return configure_overlay_window(WINDOW, click_through, window_, exclusion_failed_);
  }

  platform::InMemoryStyledWindow window_;
  std::atomic<bool> exclusion_failed_{false};
  ScopedPowerState power_;
};

TEST_F(OverlayWindowTest, SetsTheClickThroughBitsAndKeepsTheWindowLayered) {
  const std::uintptr_t all = WS_EX_NOACTIVATE_BIT | WS_EX_LAYERED_BIT | WS_EX_TRANSPARENT_BIT;
  // Turning click-through off clears the no-activate and transparent bits but keeps or adds the
  // layered one, even when starting from 0.
  const struct {
    std::uintptr_t before;
    bool click_through;
    std::uintptr_t after;
  } cases[] = {
      {OTHER_BITS, true, OTHER_BITS | all},
      {OTHER_BITS | all, false, OTHER_BITS | WS_EX_LAYERED_BIT},
      {OTHER_BITS | WS_EX_NOACTIVATE_BIT, false, OTHER_BITS | WS_EX_LAYERED_BIT},
      {0, false, WS_EX_LAYERED_BIT},
  };
  for (const auto& c : cases) {
    window_.style = c.before;
    ASSERT_TRUE(configure(c.click_through));
    EXPECT_EQ(window_.style, c.after) << c.before << " " << c.click_through;
  }
}

TEST_F(OverlayWindowTest, SecondCallWritesNothingButStillAppliesTheFrame) {
  ASSERT_TRUE(configure(true));
  EXPECT_EQ(window_.style_writes, 1);
  EXPECT_EQ(window_.frame_applications, 1);
  EXPECT_EQ(window_.affinity, platform::AFFINITY_EXCLUDE_FROM_CAPTURE);
  EXPECT_EQ(window_.affinity_writes, 1);
  // Style and affinity are read first and written if they differ; the frame is applied regardless.
  ASSERT_TRUE(configure(true));
  EXPECT_EQ(window_.style_writes, 1);
  EXPECT_EQ(window_.frame_applications, 2);
  EXPECT_EQ(window_.affinity_writes, 1);
  EXPECT_FALSE(exclusion_failed_);
}

TEST_F(OverlayWindowTest, UnreadableAffinityIsSetAnyway) {
  // The value is already right, so the single write counted below can come from the failed read
  // alone.
  window_.affinity = platform::AFFINITY_EXCLUDE_FROM_CAPTURE;
  window_.fail_read_affinity = true;
  ASSERT_TRUE(configure(false));
  EXPECT_EQ(window_.affinity_writes, 1);
}

TEST_F(OverlayWindowTest, StyleThatDoesNotStickIsAnError) {
  // The write seems to succeed, so the error can be found just by reading the style back.
  window_.ignore_style_writes = true;
  const auto configured = configure(true);
  ASSERT_FALSE(configured);
  EXPECT_EQ(configured.error(), "오버레이 창의 클릭 통과 설정에 실패했습니다.");
  EXPECT_EQ(window_.frame_applications, 0);
}

TEST_F(OverlayWindowTest, FailedFrameApplicationIsAnErrorWithTheHresult) {
  // 1400 is 0x578, which as an HRESULT becomes 0x80070578. The description is looked up because a
  // platform may have no text for the code.
  window_.fail_apply_frame = 1400;  // ERROR_INVALID_WINDOW_HANDLE
  const auto configured = configure(true);
  ASSERT_FALSE(configured);
  const auto description = platform::system_error_description(1400);
  EXPECT_EQ(configured.error(), description ? "SetWindowPos: " + *description + " (0x80070578)"
                                            : "SetWindowPos: 0x80070578");
  EXPECT_EQ(window_.affinity_writes, 0);
}

TEST_F(OverlayWindowTest, FailedExclusionIsReportedOnceAndIsNoError) {
  window_.fail_set_affinity = 5;  // ERROR_ACCESS_DENIED
  testing::internal::CaptureStderr();
  // The exclusion is tried again on each call, but the flag set by the first failure keeps the
  // message to one line.
  for (int call = 0; call < 3; ++call) EXPECT_TRUE(configure(call % 2 == 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Overlay capture exclusion unavailable (0x80070005)\n");
  EXPECT_EQ(window_.affinity_writes, 3);
  EXPECT_TRUE(exclusion_failed_);
}

TEST_F(OverlayWindowTest, OnlyLackOfMemorySetsMemoryPressure) {
  const struct {
    platform::SystemErrorCode error;
    bool pressure;
  } cases[] = {{8, true}, {14, true}, {1450, true}, {1455, true}, {5, false}, {0, false}};
  // Once the affinity is set, later calls skip the write, so a row that succeeds would hide the
  // error of a row placed after it.
  for (const auto& c : cases) {
    // A fresh state for each row keeps the pressure of one from showing in the next.
    ScopedPowerState power;
    window_.fail_set_affinity = c.error;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(configure(true));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(power.state().memory_pressure(), c.pressure) << c.error;
  }
}

}  // namespace
}  // namespace zn
