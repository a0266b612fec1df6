// The window calls of the shell: styles, parents and owners, showing, sizing and titling the
// top-level windows, the desktop map window's paint, keyboard focus, and the program's own
// windows' creation. Callers hold a ShellWindows so that tests can replace the system's.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/panel_calls.hpp"
#include "platform/system_error.hpp"
#include "platform/window_styles.hpp"

namespace zn::platform {

inline constexpr std::uintptr_t WS_POPUP_BIT = 0x80000000;
inline constexpr std::uintptr_t WS_CHILD_BIT = 0x40000000;
inline constexpr std::uintptr_t WS_CLIPCHILDREN_BIT = 0x02000000;
inline constexpr std::uintptr_t WS_OVERLAPPEDWINDOW_BITS = 0x00CF0000;
inline constexpr std::uintptr_t WS_EX_TOPMOST_BIT = 0x00000008;
inline constexpr std::uintptr_t WS_EX_TOOLWINDOW_BIT = 0x00000080;
inline constexpr std::uintptr_t WS_EX_APPWINDOW_BIT = 0x00040000;

enum class ZOrder : std::uint8_t { top, topmost, not_topmost };
enum class ShowCommand : std::uint8_t { hide, show_no_activate, restore };

struct WindowSpec {
  std::u16string class_name;
  std::string title;
  std::uintptr_t style = 0;
  std::uintptr_t extended_style = 0;
  WindowHandle owner = 0;
};

// Draws the map into dc, width x height pixels at the origin; false when it could not.
using MapPaint = std::function<bool(GdiHandle dc, std::int32_t width, std::int32_t height)>;

class ShellWindows {
 public:
  virtual ~ShellWindows() = default;

  // Class style 0, the program's icon and the arrow cursor; messages go to handler.
  [[nodiscard]] virtual std::expected<void, SystemErrorCode> register_class(
      std::u16string_view class_name, MessageHandler handler) = 0;
  // At (0, 0), 1 x 1 pixel, hidden, with the module instance and no creation parameter.
  [[nodiscard]] virtual std::expected<WindowHandle, SystemErrorCode> create_window(
      const WindowSpec& request) = 0;
  virtual void destroy_window(WindowHandle window) = 0;
  virtual void set_user_data(WindowHandle window, std::uintptr_t value) = 0;
  virtual std::uintptr_t user_data(WindowHandle window) = 0;
  virtual std::intptr_t default_procedure(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wparam, std::intptr_t lparam) = 0;

  virtual std::uintptr_t style(WindowHandle window) = 0;
  virtual void set_style(WindowHandle window, std::uintptr_t style) = 0;
  virtual std::uintptr_t extended_style(WindowHandle window) = 0;
  virtual void set_extended_style(WindowHandle window, std::uintptr_t style) = 0;
  // GWLP_HWNDPARENT of a top-level window.
  virtual void set_owner(WindowHandle window, WindowHandle owner) = 0;
  // 0 makes it a top-level window.
  virtual void set_parent(WindowHandle window, WindowHandle parent) = 0;
  virtual WindowHandle parent(WindowHandle window) = 0;
  // GetLastError right after the last call.
  virtual SystemErrorCode last_error() = 0;
  // Neither moved nor sized nor activated.
  virtual void set_z_order(WindowHandle window, ZOrder order, bool frame_changed) = 0;
  // Back to being captured like any window; the outcome does not matter.
  virtual void clear_display_affinity(WindowHandle window) = 0;

  virtual void show(WindowHandle window, ShowCommand command) = 0;
  virtual bool is_visible(WindowHandle window) = 0;
  virtual bool is_minimized(WindowHandle window) = 0;
  virtual bool is_maximized(WindowHandle window) = 0;
  virtual void set_title(WindowHandle window, std::string_view utf8) = 0;
  // The whole window, without erasing.
  virtual void invalidate(WindowHandle window) = 0;
  // Left and top on the screen, right and bottom from the client size.
  virtual std::optional<ClientRect> client_area_on_screen(WindowHandle window) = 0;
  virtual std::optional<ClientRect> window_rect(WindowHandle window) = 0;
  // Of the monitor nearest to the window.
  virtual std::optional<ClientRect> nearest_work_area(WindowHandle window) = 0;
  // Of the primary monitor.
  [[nodiscard]] virtual std::expected<ClientRect, SystemErrorCode> primary_work_area() = 0;
  // As the system reports it (0 when it cannot).
  virtual std::uint32_t dpi(WindowHandle window) = 0;
  // The frame around an empty client area of an overlapped application window at dpi.
  virtual ScreenSize frame_size(std::uint32_t dpi) = 0;
  // Keeps the Z order, without activating.
  virtual void set_position(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height) = 0;
  // Of the window's root window.
  virtual void set_foreground(WindowHandle window) = 0;
  virtual void set_focus(WindowHandle window) = 0;
  // One WM_PAINT of the desktop map window: the band above the map filled with rgb, then
  // map below it; on failure a line of text instead of the map.
  virtual void paint_desktop(WindowHandle window, std::int32_t header, std::uint32_t rgb,
                             std::string_view failure_text, const MapPaint& map) = 0;
};

ShellWindows& system_shell_windows();

}  // namespace zn::platform
