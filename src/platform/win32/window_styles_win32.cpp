#include <windows.h>

#include "platform/window_styles.hpp"

namespace zn::platform {
namespace {

HWND to_window(WindowHandle window) { return reinterpret_cast<HWND>(window); }

class Win32WindowStyleCalls final : public WindowStyleCalls {
 public:
  std::uintptr_t extended_style(WindowHandle window) override {
    return static_cast<std::uintptr_t>(GetWindowLongPtrW(to_window(window), GWL_EXSTYLE));
  }
  void set_extended_style(WindowHandle window, std::uintptr_t style) override {
    SetWindowLongPtrW(to_window(window), GWL_EXSTYLE, static_cast<LONG_PTR>(style));
  }
  [[nodiscard]] std::expected<void, SystemErrorCode> apply_frame(WindowHandle window) override {
    // With SWP_NOZORDER the HWND_TOPMOST argument does not move the window.
    if (SetWindowPos(to_window(window), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED)) {
      return {};
    }
    return std::unexpected(static_cast<SystemErrorCode>(GetLastError()));
  }
  std::optional<std::uint32_t> display_affinity(WindowHandle window) override {
    DWORD affinity = 0;
    if (!GetWindowDisplayAffinity(to_window(window), &affinity)) return std::nullopt;
    return static_cast<std::uint32_t>(affinity);
  }
  [[nodiscard]] std::expected<void, SystemErrorCode> set_display_affinity(
      WindowHandle window, std::uint32_t affinity) override {
    if (SetWindowDisplayAffinity(to_window(window), affinity)) return {};
    return std::unexpected(static_cast<SystemErrorCode>(GetLastError()));
  }
};

}  // namespace

WindowStyleCalls& system_window_style_calls() {
  static WindowStyleCalls& calls = *new Win32WindowStyleCalls();
  return calls;
}

}  // namespace zn::platform
