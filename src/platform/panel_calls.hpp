// The system calls of the settings panel window: the window itself, its painting and text
// measurement, the tray icon and its retry timer, and the embedded browser view. Callers hold
// a PanelCalls so that tests can replace the system's.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/panel_painter.hpp"
#include "platform/system_error.hpp"
#include "platform/web_view.hpp"

namespace zn::platform {

// A window procedure above the platform layer.
using MessageHandler = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam);

struct PanelWindowRequest {
  std::u16string class_name;
  std::string title;
  WindowHandle owner = 0;
};

enum class TrayAction : std::uint8_t { add, modify, set_version, remove };

struct TrayIcon {
  WindowHandle window = 0;
  std::uint32_t id = 0;
  std::uint32_t callback_message = 0;
  std::uintptr_t icon = 0;  // 0: no icon of our own, the window class's is used
  std::string tip;          // cut to 127 UTF-16 units
};

class PanelCalls {
 public:
  virtual ~PanelCalls() = default;

  // A layered, topmost pop-up window of a registered class at (0, 0), 1 x 1 pixel, hidden.
  [[nodiscard]] virtual std::expected<WindowHandle, SystemErrorCode> create_window(
      const PanelWindowRequest& request) = 0;
  virtual void destroy_window(WindowHandle window) = 0;
  // GWLP_USERDATA.
  virtual void set_user_data(WindowHandle window, std::uintptr_t value) = 0;
  virtual std::uintptr_t user_data(WindowHandle window) = 0;
  virtual std::uint32_t dpi(WindowHandle window) = 0;
  virtual void set_constant_alpha(WindowHandle window, std::uint8_t alpha) = 0;
  // Without activating it; on top of the topmost windows, or of its siblings.
  virtual void place(WindowHandle window, bool topmost, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height) = 0;
  // Keeps size and Z order.
  virtual void move(WindowHandle window, std::int32_t x, std::int32_t y) = 0;
  // Shown without activation, or hidden.
  virtual void show(WindowHandle window, bool visible) = 0;
  // The whole client area, without erasing.
  virtual void invalidate(WindowHandle window) = 0;
  virtual void post(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) = 0;
  // The parent window of a child window; 0 for a top-level window.
  virtual WindowHandle parent(WindowHandle window) = 0;
  virtual std::optional<ScreenSize> client_size(WindowHandle window) = 0;
  virtual bool shift_down() = 0;
  virtual std::intptr_t default_procedure(WindowHandle window, std::uint32_t message,
                                          std::uintptr_t wparam, std::intptr_t lparam) = 0;

  // The width in device pixels of one line of text in the panel font at dpi; none when no
  // device context can be had.
  virtual std::optional<std::int32_t> measure_text_width(std::string_view utf8,
                                                         std::uint32_t dpi) = 0;
  // Validates the window's pending paint; draws into it first when drawing is given.
  virtual void paint(WindowHandle window, std::uint32_t dpi, const PanelDrawing* drawing) = 0;

  // The program's small icon for the tray, or 0; release_icon takes back a non-zero one.
  virtual std::uintptr_t load_tray_icon(WindowHandle window) = 0;
  virtual void release_icon(std::uintptr_t icon) = 0;
  virtual bool notify_icon(TrayAction action, const TrayIcon& icon) = 0;
  virtual void set_timer(WindowHandle window, std::uintptr_t id, std::uint32_t milliseconds) = 0;
  virtual void kill_timer(WindowHandle window, std::uintptr_t id) = 0;
  virtual std::uint32_t register_message(std::u16string_view name) = 0;

  // None when no view can be made; the setup's handlers are then never called.
  virtual std::unique_ptr<WebView> create_web_view(const WebViewSetup& setup) = 0;
};

PanelCalls& system_panel_calls();

// Registers a window class whose messages go to handler; none needed by the stand-ins.
[[nodiscard]] std::expected<void, SystemErrorCode> register_window_class(
    std::u16string_view class_name, MessageHandler handler);

}  // namespace zn::platform
