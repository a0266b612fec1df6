// The window calls that make a window an overlay: its extended style word, the frame
// refresh after a style change and the display affinity that keeps it out of captures.
// Callers hold a WindowStyleCalls so that tests can replace the system's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "platform/desktop.hpp"
#include "platform/system_error.hpp"

namespace zn::platform {

inline constexpr std::uintptr_t WS_EX_NOACTIVATE_BIT = 0x08000000;
inline constexpr std::uintptr_t WS_EX_LAYERED_BIT = 0x00080000;
inline constexpr std::uintptr_t WS_EX_TRANSPARENT_BIT = 0x00000020;
inline constexpr std::uint32_t AFFINITY_EXCLUDE_FROM_CAPTURE = 0x11;

class WindowStyleCalls {
 public:
  virtual ~WindowStyleCalls() = default;
  // GetWindowLongPtrW(GWL_EXSTYLE).
  virtual std::uintptr_t extended_style(WindowHandle window) = 0;
  // SetWindowLongPtrW(GWL_EXSTYLE); callers read the style back to learn the outcome.
  virtual void set_extended_style(WindowHandle window, std::uintptr_t style) = 0;
  // SetWindowPos with everything but the frame left alone, so new styles take effect.
  [[nodiscard]] virtual std::expected<void, SystemErrorCode> apply_frame(WindowHandle window) = 0;
  // None when the affinity cannot be read.
  virtual std::optional<std::uint32_t> display_affinity(WindowHandle window) = 0;
  [[nodiscard]] virtual std::expected<void, SystemErrorCode> set_display_affinity(
      WindowHandle window, std::uint32_t affinity) = 0;
};

WindowStyleCalls& system_window_style_calls();

}  // namespace zn::platform
