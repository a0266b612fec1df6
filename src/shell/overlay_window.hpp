// Making a window an overlay over the game: never activated, clicks passed through when
// asked, kept layered and out of screen captures.
#pragma once

#include <atomic>
#include <expected>
#include <string>

#include "platform/desktop.hpp"
#include "platform/window_styles.hpp"

namespace zn {

inline constexpr const char* CLICK_THROUGH_FAILED_TEXT =
    "오버레이 창의 클릭 통과 설정에 실패했습니다.";

// CAPTURE_EXCLUSION_FAILED: set the first time the capture exclusion fails, never cleared.
bool capture_exclusion_failed();

// The window must be a top-level window of the calling thread. A failed capture exclusion is
// not an error: it is reported once on standard error and through capture_exclusion_failed().
[[nodiscard]] std::expected<void, std::string> configure_overlay_window(
    platform::WindowHandle window, bool click_through);
// The same with the window calls and the failure flag given.
[[nodiscard]] std::expected<void, std::string> configure_overlay_window(
    platform::WindowHandle window, bool click_through, platform::WindowStyleCalls& calls,
    std::atomic<bool>& exclusion_failed);

}  // namespace zn
