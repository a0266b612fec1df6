// A panel window that exists only in memory: it records every call and answers as arranged.
// The Linux stand-in of the panel calls, and the fake that tests arrange, failures included,
// before the call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/panel_calls.hpp"
#include "platform/window_messages.hpp"

namespace zn::platform {

// One painter call, as drawn.
struct PaintedShape {
  bool is_text = false;
  std::string text;
  UnitRect rect;
  std::uint32_t rgb = 0;
  TextAlign align = TextAlign::left;
};

class RecordingPainter final : public PanelPainter {
 public:
  std::vector<PaintedShape> shapes;
  void fill(UnitRect rect, std::uint32_t rgb) override;
  void text(std::string_view utf8, UnitRect rect, std::uint32_t rgb, TextAlign align) override;
};

struct Placement {
  bool topmost = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// What a view made here was asked to do, kept after the view is gone.
struct WebViewLog {
  std::vector<bool> visibility;
  std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
  std::vector<std::string> scripts;
  int focus_moves = 0;
  bool destroyed = false;
};

class InMemoryPanelWindow final : public PanelCalls {
 public:
  // Arranged answers.
  std::uint32_t window_dpi = 96;
  std::optional<SystemErrorCode> fail_create;
  // Device pixels per text; the default is 7 units per code point.
  std::optional<std::int32_t> text_width;
  bool no_device_context = false;
  bool shift = false;
  bool fail_add = false;
  bool fail_modify = false;
  bool fail_set_version = false;
  std::uintptr_t tray_icon = 0x1C0;
  bool web_view_available = false;
  std::map<WindowHandle, WindowHandle> parents;  // child windows only
  std::map<WindowHandle, ScreenSize> client_sizes;

  // Records.
  std::vector<WindowHandle> created;
  std::map<WindowHandle, WindowHandle> owners;
  std::vector<WindowHandle> destroyed;
  std::map<WindowHandle, std::uintptr_t> user_data_of;
  std::vector<std::uint8_t> alphas;
  std::vector<Placement> placements;
  std::vector<std::pair<std::int32_t, std::int32_t>> moves;
  std::vector<bool> shows;
  int invalidations = 0;
  std::vector<WindowMessage> posted;
  std::vector<WindowMessage> defaulted;
  std::vector<std::string> measured;
  std::vector<RecordingPainter> paints;  // one per paint that drew
  int paints_without_drawing = 0;
  std::vector<TrayAction> tray_actions;
  std::vector<TrayIcon> tray_icons;  // as given to each notify_icon
  std::set<std::uintptr_t> released_icons;
  bool icon_present = false;  // what the shell holds
  std::map<std::uintptr_t, std::uint32_t> timers;
  std::vector<std::string> registered_names;
  std::vector<WebViewSetup> web_view_setups;
  std::vector<std::shared_ptr<WebViewLog>> web_views;

  [[nodiscard]] std::expected<WindowHandle, SystemErrorCode> create_window(
      const PanelWindowRequest& request) override;
  void destroy_window(WindowHandle window) override;
  void set_user_data(WindowHandle window, std::uintptr_t value) override;
  std::uintptr_t user_data(WindowHandle window) override;
  std::uint32_t dpi(WindowHandle window) override;
  void set_constant_alpha(WindowHandle window, std::uint8_t alpha) override;
  void place(WindowHandle window, bool topmost, std::int32_t x, std::int32_t y, std::int32_t width,
             std::int32_t height) override;
  void move(WindowHandle window, std::int32_t x, std::int32_t y) override;
  void show(WindowHandle window, bool visible) override;
  void invalidate(WindowHandle window) override;
  void post(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
            std::intptr_t lparam) override;
  WindowHandle parent(WindowHandle window) override;
  std::optional<ScreenSize> client_size(WindowHandle window) override;
  bool shift_down() override;
  std::intptr_t default_procedure(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override;
  std::optional<std::int32_t> measure_text_width(std::string_view utf8, std::uint32_t dpi) override;
  void paint(WindowHandle window, std::uint32_t dpi, const PanelDrawing* drawing) override;
  std::uintptr_t load_tray_icon(WindowHandle window) override;
  void release_icon(std::uintptr_t icon) override;
  bool notify_icon(TrayAction action, const TrayIcon& icon) override;
  void set_timer(WindowHandle window, std::uintptr_t id, std::uint32_t milliseconds) override;
  void kill_timer(WindowHandle window, std::uintptr_t id) override;
  std::uint32_t register_message(std::u16string_view name) override;
  std::unique_ptr<WebView> create_web_view(const WebViewSetup& setup) override;

 private:
  WindowHandle next_window_ = 0x100;
};

}  // namespace zn::platform
