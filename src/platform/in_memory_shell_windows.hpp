// Shell windows that exist only in memory: they keep what the calls set and answer as
// arranged. The Linux stand-in of the shell's window calls, and the fake that tests arrange.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_windows.hpp"

namespace zn::platform {

struct InMemoryWindow {
  WindowSpec request;
  std::uintptr_t style = 0;
  std::uintptr_t extended_style = 0;
  std::uintptr_t user_data = 0;
  WindowHandle owner = 0;
  WindowHandle parent = 0;
  ClientRect rect{0, 0, 1, 1};  // window rectangle on the screen
  std::string title;
  ZOrder z_order = ZOrder::top;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool destroyed = false;
  int invalidations = 0;
  int title_writes = 0;
  int resizes = 0;
};

class InMemoryShellWindows final : public ShellWindows {
 public:
  std::map<WindowHandle, InMemoryWindow> windows;
  ClientRect work_area{0, 0, 1920, 1040};
  std::uint32_t window_dpi = 96;
  ScreenSize frame{16, 39};
  std::optional<SystemErrorCode> fail_create;
  std::optional<SystemErrorCode> fail_work_area;
  bool refuse_parent = false;  // set_parent leaves the parent unchanged
  WindowHandle foreground = 0;
  WindowHandle focus = 0;
  std::vector<std::string> painted;  // per paint: "map", or the failure text
  std::int32_t last_paint_header = -1;

  InMemoryWindow& window(WindowHandle handle) { return windows.at(handle); }

  std::vector<std::u16string> registered_classes;

  [[nodiscard]] std::expected<void, SystemErrorCode> register_class(std::u16string_view class_name,
                                                                    MessageHandler) override {
    registered_classes.emplace_back(class_name);
    return {};
  }
  [[nodiscard]] std::expected<WindowHandle, SystemErrorCode> create_window(
      const WindowSpec& request) override;
  void destroy_window(WindowHandle window) override;
  void set_user_data(WindowHandle window, std::uintptr_t value) override;
  std::uintptr_t user_data(WindowHandle window) override;
  std::intptr_t default_procedure(WindowHandle, std::uint32_t, std::uintptr_t,
                                  std::intptr_t) override {
    return 0;
  }
  std::uintptr_t style(WindowHandle window) override;
  void set_style(WindowHandle window, std::uintptr_t style) override;
  std::uintptr_t extended_style(WindowHandle window) override;
  void set_extended_style(WindowHandle window, std::uintptr_t style) override;
  void set_owner(WindowHandle window, WindowHandle owner) override;
  void set_parent(WindowHandle window, WindowHandle parent) override;
  WindowHandle parent(WindowHandle window) override;
  SystemErrorCode last_error() override { return 1400; }
  void set_z_order(WindowHandle window, ZOrder order, bool frame_changed) override;
  void clear_display_affinity(WindowHandle) override {}
  void show(WindowHandle window, ShowCommand command) override;
  bool is_visible(WindowHandle window) override;
  bool is_minimized(WindowHandle window) override;
  bool is_maximized(WindowHandle window) override;
  void set_title(WindowHandle window, std::string_view utf8) override;
  void invalidate(WindowHandle window) override;
  std::optional<ClientRect> client_area_on_screen(WindowHandle window) override;
  std::optional<ClientRect> window_rect(WindowHandle window) override;
  std::optional<ClientRect> nearest_work_area(WindowHandle) override { return work_area; }
  [[nodiscard]] std::expected<ClientRect, SystemErrorCode> primary_work_area() override;
  std::uint32_t dpi(WindowHandle) override { return window_dpi; }
  ScreenSize frame_size(std::uint32_t) override { return frame; }
  void set_position(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height) override;
  void set_foreground(WindowHandle window) override { foreground = window; }
  void set_focus(WindowHandle window) override { focus = window; }
  void paint_desktop(WindowHandle window, std::int32_t header, std::uint32_t rgb,
                     std::string_view failure_text, const MapPaint& map) override;

 private:
  WindowHandle next_handle_ = 0x5000;
};

}  // namespace zn::platform
