#include "shell/panel_window_proc.hpp"

#include <deque>

#include "shell/fallback_panel.hpp"
#include "shell/panel_commands.hpp"
#include "shell/panel_state.hpp"

namespace zn {
namespace {

std::deque<platform::WindowMessage>& deferred_queue() {
  thread_local std::deque<platform::WindowMessage> queue;
  return queue;
}

PanelStateBox* state_box(platform::PanelCalls& calls, platform::WindowHandle window) {
  return reinterpret_cast<PanelStateBox*>(calls.user_data(window));
}

platform::TrayIcon tray_icon(platform::WindowHandle window, std::uintptr_t icon) {
  return {window, TRAY_ICON_ID, TRAY_CALLBACK_MESSAGE, icon, TRAY_TIP};
}

bool is_taskbar_created(platform::PanelCalls& calls, std::uint32_t message) {
  return message >= platform::MSG_FIRST_REGISTERED && message == register_taskbar_created(calls);
}

void paint(platform::PanelCalls& calls, platform::WindowHandle window) {
  PanelStateBox* box = state_box(calls, window);
  auto state = box ? box->take_shared() : std::nullopt;
  if (!state) {
    // A skipped paint is repeated by the next invalidation.
    calls.paint(window, 96, nullptr);
    return;
  }
  const platform::PanelDrawing drawing = [&](platform::PanelPainter& painter) {
    paint_fallback_panel(**state, painter);
  };
  calls.paint(window, (*state)->dpi, &drawing);
}

void input(platform::PanelCalls& calls, platform::WindowHandle window, std::uint32_t message,
           std::uintptr_t wparam, std::intptr_t lparam) {
  PanelStateBox* box = state_box(calls, window);
  auto state = box ? box->take_exclusive() : std::nullopt;
  if (!state) return;
  if (message == platform::MSG_LBUTTONUP && !(*state)->expanded) {
    calls.post(window, PANEL_COMMAND_MESSAGE, COMMAND_OPEN_SETTINGS, 0);
    return;
  }
  handle_fallback_input(**state, window, message, wparam, lparam, calls);
}

void tray_callback(platform::PanelCalls& calls, platform::WindowHandle window,
                   std::uintptr_t wparam, std::intptr_t lparam) {
  const auto bits = static_cast<std::uintptr_t>(lparam);
  if (((bits >> 16) & 0xFFFF) != TRAY_ICON_ID) return;
  const std::uint32_t notification = bits & 0xFFFF;
  // wParam holds the anchor point in screen coordinates.
  const auto anchor = static_cast<std::intptr_t>(wparam);
  if (notification == platform::NOTIFY_SELECT || notification == platform::NOTIFY_KEYSELECT) {
    calls.post(window, PANEL_COMMAND_MESSAGE, COMMAND_OPEN_SETTINGS, anchor);
  } else if (notification == platform::MSG_CONTEXTMENU) {
    calls.post(window, PANEL_COMMAND_MESSAGE, COMMAND_TRAY_MENU, anchor);
  }
}

}  // namespace

void defer_message(const platform::WindowMessage& message) { deferred_queue().push_back(message); }

std::optional<platform::WindowMessage> take_deferred_message() {
  auto& queue = deferred_queue();
  if (queue.empty()) return std::nullopt;
  platform::WindowMessage message = queue.front();
  queue.pop_front();
  return message;
}

void add_tray_icon(platform::WindowHandle window, platform::PanelCalls& calls) {
  const std::uintptr_t icon = calls.load_tray_icon(window);
  const platform::TrayIcon data = tray_icon(window, icon);
  const bool present = calls.notify_icon(platform::TrayAction::add, data) ||
                       calls.notify_icon(platform::TrayAction::modify, data);
  if (present && calls.notify_icon(platform::TrayAction::set_version, data)) {
    calls.kill_timer(window, TRAY_RETRY_TIMER);
  } else {
    calls.set_timer(window, TRAY_RETRY_TIMER, TRAY_RETRY_MILLISECONDS);
  }
  if (icon != 0) calls.release_icon(icon);
}

std::uint32_t register_taskbar_created(platform::PanelCalls& calls) {
  static const std::uint32_t number = calls.register_message(u"TaskbarCreated");
  return number;
}

std::intptr_t handle_panel_message(platform::PanelCalls& calls, platform::WindowHandle window,
                                   std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam) {
  switch (message) {
    case platform::MSG_CREATE:
      add_tray_icon(window, calls);
      return 0;
    case platform::MSG_TIMER:
      if (wparam != TRAY_RETRY_TIMER) break;
      add_tray_icon(window, calls);
      return 0;
    case platform::MSG_HOTKEY:
      if (wparam != HOTKEY_TOGGLE_OVERLAY && wparam != HOTKEY_TOGGLE_SETTINGS) break;
      defer_message({window, message, wparam, lparam});
      return 0;
    case PANEL_COMMAND_MESSAGE:
    case REFRESH_MESSAGE:
      defer_message({window, message, wparam, lparam});
      return 0;
    case platform::MSG_DESTROY:
      calls.kill_timer(window, TRAY_RETRY_TIMER);
      calls.notify_icon(platform::TrayAction::remove, tray_icon(window, 0));
      return 0;
    case platform::MSG_PAINT:
      paint(calls, window);
      return 0;
    case platform::MSG_CLOSE:
      calls.post(window, PANEL_COMMAND_MESSAGE, COMMAND_ASK_EXIT, 0);
      return 0;
    case platform::MSG_ERASEBKGND:
      return 1;
    case platform::MSG_KEYDOWN:
    case platform::MSG_LBUTTONDOWN:
    case platform::MSG_LBUTTONUP:
      input(calls, window, message, wparam, lparam);
      return 0;
    case platform::MSG_DPICHANGED:
      calls.post(window, REFRESH_MESSAGE, 0, 0);
      return 0;
    case TRAY_CALLBACK_MESSAGE:
      tray_callback(calls, window, wparam, lparam);
      return 0;
    default:
      if (is_taskbar_created(calls, message)) {
        add_tray_icon(window, calls);
        return 0;
      }
      break;
  }
  return calls.default_procedure(window, message, wparam, lparam);
}

std::intptr_t panel_window_proc(platform::WindowHandle window, std::uint32_t message,
                                std::uintptr_t wparam, std::intptr_t lparam) {
  return handle_panel_message(platform::system_panel_calls(), window, message, wparam, lparam);
}

bool forward_taskbar_created(platform::PanelCalls& calls, platform::WindowHandle window,
                             std::uint32_t message, platform::WindowHandle panel_window) {
  if (!is_taskbar_created(calls, message)) return false;
  // A top-level panel hears the broadcast itself.
  if (panel_window != 0 && calls.parent(panel_window) == window) add_tray_icon(panel_window, calls);
  return true;
}

}  // namespace zn
