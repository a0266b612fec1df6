/*
 * Runs the short overload of configure_overlay_window, which takes no window calls, against the
 * process-wide in-memory window.
 */
#include <gtest/gtest.h>

#include "platform/in_memory_styled_window.hpp"
#include "shell/overlay_window.hpp"

namespace zn {
namespace {

TEST(OverlayWindowStandinTest, ConfiguresTheStandinWindow) {
  // The static_cast is unchecked, so this test belongs in builds whose system calls are the
  // in-memory ones.
  auto& window =
      static_cast<platform::InMemoryStyledWindow&>(platform::system_window_style_calls());
  ASSERT_TRUE(configure_overlay_window(1, true));
  EXPECT_EQ(window.style, platform::WS_EX_NOACTIVATE_BIT | platform::WS_EX_LAYERED_BIT |
                              platform::WS_EX_TRANSPARENT_BIT);
  EXPECT_EQ(window.affinity, platform::AFFINITY_EXCLUDE_FROM_CAPTURE);
  EXPECT_FALSE(capture_exclusion_failed());
}

}  // namespace
}  // namespace zn
