#include "shell/desktop_window.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numeric.hpp"
#include "shell/fallback_panel.hpp"
#include "shell/panel_commands.hpp"
#include "shell/panel_window_proc.hpp"

namespace zn {
namespace {

constexpr std::uint32_t HEADER_RGB = 0x020617;

DesktopMapState* state_of(platform::ShellWindows& windows, platform::WindowHandle window) {
  return reinterpret_cast<DesktopMapState*>(windows.user_data(window));
}

void paint(const DesktopCalls& calls, platform::WindowHandle window, DesktopMapState& state) {
  const bool map_drawable =
      state.atlas && state.route < state.atlas->routes.size() && !state.renderer_in_use;
  platform::MapPaint map;
  if (map_drawable) {
    map = [&](platform::GdiHandle dc, std::int32_t width, std::int32_t height) {
      state.renderer_in_use = true;
      const platform::CanvasResult painted =
          paint_map_into_dc(state.renderer, dc, *state.atlas, state.route, state.overview,
                            state.show_extra, width, height);
      state.renderer_in_use = false;
      return painted.has_value();
    };
  }
  calls.windows.paint_desktop(window, state.header, HEADER_RGB, MAP_UNAVAILABLE_TEXT, map);
}

}  // namespace

DesktopWindow::DesktopWindow(DesktopWindow&& other) noexcept
    : windows_(other.windows_),
      window_(std::exchange(other.window_, 0)),
      state_(std::move(other.state_)) {}

DesktopWindow::~DesktopWindow() {
  if (window_ == 0) return;
  windows_->set_user_data(window_, 0);
  windows_->destroy_window(window_);
}

std::uint32_t usable_dpi(std::uint32_t dpi) { return dpi < 97 ? 96 : dpi; }

std::int32_t round_to_i32(float value) { return saturating_cast<std::int32_t>(std::round(value)); }

float shown_ratio(const Atlas& atlas, std::uint64_t route, bool overview) {
  if (overview) return atlas.sanctuaryAspectRatio;
  if (route < atlas.routes.size()) return atlas.routes[route].aspectRatio;
  return atlas.routes.empty() ? 1.0f : atlas.routes.front().aspectRatio;
}

platform::ClientRect initial_desktop_rect(platform::ClientRect work_area, std::uint32_t dpi) {
  const std::int64_t d = usable_dpi(dpi);
  const std::int64_t ww = work_area.right - work_area.left;
  const std::int64_t wh = work_area.bottom - work_area.top;
  const auto cx = static_cast<std::int32_t>(std::min(ww * 4 / 5, d * 1080 / 96));
  const auto cy = static_cast<std::int32_t>(std::min(wh * 4 / 5, d * 720 / 96));
  const auto x = static_cast<std::int32_t>(work_area.left + (ww - cx) / 2);
  const auto y = static_cast<std::int32_t>(work_area.top + (wh - cy) / 2);
  return {x, y, x + cx, y + cy};
}

void fill_min_max_info(platform::MinMaxInfo& info, platform::ClientRect work_area,
                       platform::ScreenSize frame, std::int32_t header, float ratio,
                       std::uint32_t dpi) {
  const std::int32_t ww = work_area.right - work_area.left;
  const std::int32_t wh = work_area.bottom - work_area.top;
  const std::int32_t v = header + frame.height;
  std::int32_t mw = std::min(round_to_i32(static_cast<float>(wh - v) * ratio), ww - frame.width);
  if (mw < 2) mw = 1;
  const std::int32_t mh = std::max(round_to_i32(static_cast<float>(mw) / ratio), 1);
  const std::int32_t nw =
      std::min(mw, static_cast<std::int32_t>(usable_dpi(dpi) * PANEL_WIDTH / 96));
  info.max_size = {mw + frame.width, mh + v};
  info.max_position = {(ww - info.max_size.x) / 2, (wh - info.max_size.y) / 2};
  info.min_track_size = {nw + frame.width, round_to_i32(static_cast<float>(nw) / ratio) + v};
}

void keep_ratio_while_sizing(platform::ClientRect& rect, std::uintptr_t edge,
                             platform::ScreenSize frame, std::int32_t header, float ratio) {
  const std::int32_t v = header + frame.height;
  if (edge == platform::SIZING_TOP || edge == platform::SIZING_BOTTOM) {
    rect.right = rect.left + frame.width +
                 round_to_i32(ratio * static_cast<float>(rect.bottom - rect.top - v));
    return;
  }
  const std::int32_t map_height =
      round_to_i32(static_cast<float>(rect.right - rect.left - frame.width) / ratio);
  const std::int32_t total = map_height + v;
  if (edge == platform::SIZING_TOPLEFT || edge == platform::SIZING_TOPRIGHT) {
    rect.top = rect.bottom - total;
  } else {
    rect.bottom = rect.top + total;
  }
}

std::expected<DesktopWindow, platform::SystemErrorCode> create_desktop_window(
    platform::WindowHandle panel_window, std::shared_ptr<const Atlas> atlas,
    platform::ShellWindows& windows) {
  if (auto registered = windows.register_class(DESKTOP_WINDOW_CLASS, desktop_window_proc);
      !registered) {
    return std::unexpected(registered.error());
  }
  auto window =
      windows.create_window({DESKTOP_WINDOW_CLASS, DESKTOP_WINDOW_TITLE,
                             platform::WS_OVERLAPPEDWINDOW_BITS | platform::WS_CLIPCHILDREN_BIT,
                             platform::WS_EX_APPWINDOW_BIT, 0});
  if (!window) return std::unexpected(window.error());
  auto state = std::make_unique<DesktopMapState>();
  state->atlas = std::move(atlas);
  state->panel_window = panel_window;
  // Until the state is stored, a failure destroys a window that knows nothing of it.
  DesktopWindow made(windows, *window, std::move(state));
  const auto work_area = windows.primary_work_area();
  if (!work_area) return std::unexpected(work_area.error());
  const platform::ClientRect rect = initial_desktop_rect(*work_area, windows.dpi(*window));
  windows.set_position(*window, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top);
  windows.set_user_data(*window, reinterpret_cast<std::uintptr_t>(&made.state()));
  return made;
}

std::intptr_t handle_desktop_message(const DesktopCalls& calls, platform::WindowHandle window,
                                     std::uint32_t message, std::uintptr_t wparam,
                                     std::intptr_t lparam) {
  DesktopMapState* state = state_of(calls.windows, window);
  if (state == nullptr) return calls.windows.default_procedure(window, message, wparam, lparam);
  const auto frame = [&] {
    return calls.windows.frame_size(usable_dpi(calls.windows.dpi(window)));
  };
  const auto ratio = [&] {
    return state->atlas ? shown_ratio(*state->atlas, state->route, state->overview) : 1.0f;
  };
  switch (message) {
    case platform::MSG_SIZE:
      if (!calls.windows.is_minimized(window)) {
        center_docked_panel(state->panel_window, window, calls.panel);
        calls.windows.invalidate(window);
      }
      return 0;
    case platform::MSG_PAINT:
      paint(calls, window, *state);
      return 0;
    case platform::MSG_CLOSE:
      calls.panel.post(state->panel_window, PANEL_COMMAND_MESSAGE, COMMAND_ASK_EXIT, 0);
      return 0;
    case platform::MSG_ERASEBKGND:
      return 1;
    case platform::MSG_GETMINMAXINFO: {
      const std::optional<platform::ClientRect> work = calls.windows.nearest_work_area(window);
      if (work && lparam != 0) {
        fill_min_max_info(*reinterpret_cast<platform::MinMaxInfo*>(lparam), *work, frame(),
                          state->header, ratio(), calls.windows.dpi(window));
      }
      return 0;
    }
    case platform::MSG_SIZING:
      if (lparam != 0) {
        keep_ratio_while_sizing(*reinterpret_cast<platform::ClientRect*>(lparam), wparam, frame(),
                                state->header, ratio());
      }
      return 1;
    case platform::MSG_EXITSIZEMOVE:
      calls.panel.post(state->panel_window, REFRESH_MESSAGE, 0, 0);
      return 0;
    case platform::MSG_DPICHANGED:
      if (lparam != 0) {
        const auto& suggested = *reinterpret_cast<const platform::ClientRect*>(lparam);
        calls.windows.set_position(window, suggested.left, suggested.top,
                                   suggested.right - suggested.left,
                                   suggested.bottom - suggested.top);
      }
      return 0;
    default:
      // The shell's restart broadcast reaches top-level windows only: the docked panel
      // would never hear it and its tray icon would stay gone.
      if (forward_taskbar_created(calls.panel, window, message, state->panel_window)) return 0;
      break;
  }
  return calls.windows.default_procedure(window, message, wparam, lparam);
}

std::intptr_t desktop_window_proc(platform::WindowHandle window, std::uint32_t message,
                                  std::uintptr_t wparam, std::intptr_t lparam) {
  return handle_desktop_message({platform::system_shell_windows(), platform::system_panel_calls()},
                                window, message, wparam, lparam);
}

}  // namespace zn
