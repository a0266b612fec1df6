#include "platform/in_memory_panel_window.hpp"

#include <algorithm>

namespace zn::platform {
namespace {

std::int32_t code_points(std::string_view utf8) {
  return static_cast<std::int32_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

class RecordedWebView final : public WebView {
 public:
  explicit RecordedWebView(std::shared_ptr<WebViewLog> log) : log_(std::move(log)) {}
  ~RecordedWebView() override { log_->destroyed = true; }
  void set_visible(bool visible) override { log_->visibility.push_back(visible); }
  void set_bounds(std::int32_t width, std::int32_t height) override {
    log_->bounds.emplace_back(width, height);
  }
  void execute_script(std::string_view script) override { log_->scripts.emplace_back(script); }
  void move_focus() override { ++log_->focus_moves; }

 private:
  std::shared_ptr<WebViewLog> log_;
};

}  // namespace

void RecordingPainter::fill(UnitRect rect, std::uint32_t rgb) {
  shapes.push_back({false, {}, rect, rgb, TextAlign::left});
}

void RecordingPainter::text(std::string_view utf8, UnitRect rect, std::uint32_t rgb,
                            TextAlign align) {
  shapes.push_back({true, std::string(utf8), rect, rgb, align});
}

std::expected<WindowHandle, SystemErrorCode> InMemoryPanelWindow::create_window(
    const PanelWindowRequest& request) {
  if (fail_create) return std::unexpected(*fail_create);
  const WindowHandle window = next_window_++;
  created.push_back(window);
  owners[window] = request.owner;
  return window;
}

void InMemoryPanelWindow::destroy_window(WindowHandle window) { destroyed.push_back(window); }

void InMemoryPanelWindow::set_user_data(WindowHandle window, std::uintptr_t value) {
  user_data_of[window] = value;
}

std::uintptr_t InMemoryPanelWindow::user_data(WindowHandle window) {
  const auto found = user_data_of.find(window);
  return found == user_data_of.end() ? 0 : found->second;
}

std::uint32_t InMemoryPanelWindow::dpi(WindowHandle) { return window_dpi; }

void InMemoryPanelWindow::set_constant_alpha(WindowHandle, std::uint8_t alpha) {
  alphas.push_back(alpha);
}

void InMemoryPanelWindow::place(WindowHandle, bool topmost, std::int32_t x, std::int32_t y,
                                std::int32_t width, std::int32_t height) {
  placements.push_back({topmost, x, y, width, height});
}

void InMemoryPanelWindow::move(WindowHandle, std::int32_t x, std::int32_t y) {
  moves.emplace_back(x, y);
}

void InMemoryPanelWindow::show(WindowHandle, bool visible) { shows.push_back(visible); }

void InMemoryPanelWindow::invalidate(WindowHandle) { ++invalidations; }

void InMemoryPanelWindow::post(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                               std::intptr_t lparam) {
  posted.push_back({window, message, wparam, lparam});
}

WindowHandle InMemoryPanelWindow::parent(WindowHandle window) {
  const auto found = parents.find(window);
  return found == parents.end() ? 0 : found->second;
}

std::optional<ScreenSize> InMemoryPanelWindow::client_size(WindowHandle window) {
  const auto found = client_sizes.find(window);
  if (found == client_sizes.end()) return std::nullopt;
  return found->second;
}

bool InMemoryPanelWindow::shift_down() { return shift; }

std::intptr_t InMemoryPanelWindow::default_procedure(WindowHandle window, std::uint32_t message,
                                                     std::uintptr_t wparam, std::intptr_t lparam) {
  defaulted.push_back({window, message, wparam, lparam});
  return 0;
}

std::optional<std::int32_t> InMemoryPanelWindow::measure_text_width(std::string_view utf8,
                                                                    std::uint32_t dpi) {
  measured.emplace_back(utf8);
  if (no_device_context) return std::nullopt;
  if (text_width) return *text_width;
  return static_cast<std::int32_t>((7 * code_points(utf8) * static_cast<std::int64_t>(dpi) + 48) /
                                   96);
}

void InMemoryPanelWindow::paint(WindowHandle, std::uint32_t, const PanelDrawing* drawing) {
  if (drawing == nullptr) {
    ++paints_without_drawing;
    return;
  }
  (*drawing)(paints.emplace_back());
}

std::uintptr_t InMemoryPanelWindow::load_tray_icon(WindowHandle) { return tray_icon; }

void InMemoryPanelWindow::release_icon(std::uintptr_t icon) { released_icons.insert(icon); }

bool InMemoryPanelWindow::notify_icon(TrayAction action, const TrayIcon& icon) {
  tray_actions.push_back(action);
  tray_icons.push_back(icon);
  switch (action) {
    case TrayAction::add:
      if (fail_add || icon_present) return false;
      icon_present = true;
      return true;
    case TrayAction::modify:
      return !fail_modify && icon_present;
    case TrayAction::set_version:
      return !fail_set_version && icon_present;
    case TrayAction::remove: {
      const bool was = icon_present;
      icon_present = false;
      return was;
    }
  }
  return false;
}

void InMemoryPanelWindow::set_timer(WindowHandle, std::uintptr_t id, std::uint32_t milliseconds) {
  timers[id] = milliseconds;
}

void InMemoryPanelWindow::kill_timer(WindowHandle, std::uintptr_t id) { timers.erase(id); }

std::uint32_t InMemoryPanelWindow::register_message(std::u16string_view name) {
  std::string narrow(name.begin(), name.end());
  const auto found = std::find(registered_names.begin(), registered_names.end(), narrow);
  const auto index = static_cast<std::uint32_t>(found - registered_names.begin());
  if (found == registered_names.end()) registered_names.push_back(std::move(narrow));
  return MSG_FIRST_REGISTERED + 0x100 + index;
}

std::unique_ptr<WebView> InMemoryPanelWindow::create_web_view(const WebViewSetup& setup) {
  web_view_setups.push_back(setup);
  if (!web_view_available || setup.parent == 0) return nullptr;
  auto log = std::make_shared<WebViewLog>();
  web_views.push_back(log);
  return std::make_unique<RecordedWebView>(std::move(log));
}

}  // namespace zn::platform
