// The real window calls on a real window; runs in the Windows build only.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "core/low_power.hpp"
#include "platform/window_styles.hpp"
#include "shell/overlay_window.hpp"

namespace zn {
namespace {

// Owns a 64 by 64 popup for the length of a test. It uses the system's STATIC class, so no class
// has to be registered, and it is not shown because WS_VISIBLE is absent.
class PopupWindow {
 public:
  PopupWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"zn overlay test", WS_POPUP, 0, 0, 64, 64, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  ~PopupWindow() {
    // The handle is null when creation failed; the test checks that through handle().
    if (window_ != nullptr) DestroyWindow(window_);
  }
  // A copy would destroy the same window twice.
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  platform::WindowHandle handle() const {
    return reinterpret_cast<platform::WindowHandle>(window_);
  }
  // Asks the system directly, so the result doesn't rely on the code under test.
  std::uintptr_t style() const {
    return static_cast<std::uintptr_t>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
  }

 private:
  HWND window_;
};

TEST(OverlayWindowWin32Test, ConfiguresARealWindow) {
  ScopedPowerState power;
  PopupWindow window;
  ASSERT_NE(window.handle(), 0u);
  const std::uintptr_t all = platform::WS_EX_NOACTIVATE_BIT | platform::WS_EX_LAYERED_BIT |
                             platform::WS_EX_TRANSPARENT_BIT;

  ASSERT_TRUE(configure_overlay_window(window.handle(), true));
  EXPECT_EQ(window.style() & all, all);
  ASSERT_TRUE(configure_overlay_window(window.handle(), false));
  // Of the three bits just the layered one may remain.
  EXPECT_EQ(window.style() & all, platform::WS_EX_LAYERED_BIT);

  // An unreadable affinity compares unequal to the constant and so counts as not excluded.
  const auto affinity = platform::system_window_style_calls().display_affinity(window.handle());
  const bool excluded = affinity == platform::AFFINITY_EXCLUDE_FROM_CAPTURE;
  // Where the system cannot exclude the window, the failure is recorded instead.
  EXPECT_NE(excluded, capture_exclusion_failed());
  // Prints which way it went, since both outcomes pass and depend on the machine.
  std::printf("affinity %s, exclusion failed %d, memory pressure %d\n",
              affinity ? std::to_string(*affinity).c_str() : "unreadable",
              capture_exclusion_failed() ? 1 : 0, power.state().memory_pressure() ? 1 : 0);
}

}  // namespace
}  // namespace zn
#endif
