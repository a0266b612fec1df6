#include "shell/refresh.hpp"

#include <algorithm>

#include "core/system_error_text.hpp"
#include "shell/fallback_panel.hpp"
#include "shell/overlay_request.hpp"

namespace zn {
namespace {

using platform::ShellWindows;
using platform::WindowHandle;

std::string canvas_error_text(const platform::CanvasError& error) {
  return error.text.empty() ? os_error_text(error.code) : error.text;
}

[[nodiscard]] std::expected<void, std::string> host_panel(UiState& ui, bool is_attached) {
  PanelHost& panel = ui.panel;
  if (panel.hosted_in_desktop == !is_attached) return {};
  ShellWindows& w = ui.calls.windows;
  const WindowHandle window = panel.window;
  w.show(window, platform::ShowCommand::hide);
  const std::uintptr_t style = w.style(window);
  const std::uintptr_t ex_style = w.extended_style(window);
  const std::uintptr_t bare = style & ~(platform::WS_CHILD_BIT | platform::WS_POPUP_BIT);
  if (is_attached) {
    w.set_parent(window, 0);
    w.set_style(window, bare | platform::WS_POPUP_BIT);
    w.set_extended_style(window, ex_style | platform::WS_EX_APPWINDOW_BIT);
    w.set_owner(window, ui.map_window);
    if (auto configured = ui.calls.configure_overlay(window, true); !configured) return configured;
    w.set_z_order(window, platform::ZOrder::topmost, true);
  } else {
    const WindowHandle desktop = ui.desktop.window();
    w.clear_display_affinity(window);
    w.set_owner(window, 0);
    w.set_z_order(window, platform::ZOrder::not_topmost, false);
    w.set_extended_style(
        window, ex_style & ~(platform::WS_EX_NOACTIVATE_BIT | platform::WS_EX_LAYERED_BIT |
                             platform::WS_EX_APPWINDOW_BIT | platform::WS_EX_TRANSPARENT_BIT |
                             platform::WS_EX_TOPMOST_BIT));
    w.set_style(window, bare | platform::WS_CHILD_BIT);
    w.set_parent(window, desktop);
    if (w.parent(window) != desktop) return std::unexpected(os_error_text(w.last_error()));
    w.set_z_order(window, platform::ZOrder::top, true);
  }
  panel.hosted_in_desktop = !is_attached;
  panel.placed = false;
  panel.shown = false;
  panel.dirty = true;
  return {};
}

[[nodiscard]] std::expected<void, std::string> present_overlay(
    UiState& ui, const std::optional<RenderRequest>& request) {
  ShellWindows& w = ui.calls.windows;
  std::optional<RenderRequest>& last = ui.renderer.last_request;
  if (request) {
    if (last && *last == *request) return {};
    if (auto drawn = render_map(ui.renderer, *ui.atlas, *request); !drawn) {
      return std::unexpected(canvas_error_text(drawn.error()));
    }
    if (auto shown =
            platform::present_canvas(*ui.renderer.canvas, ui.map_window, request->x, request->y);
        !shown) {
      return std::unexpected(canvas_error_text(shown.error()));
    }
    w.show(ui.map_window, platform::ShowCommand::show_no_activate);
    last = request;
  } else if (last) {
    w.show(ui.map_window, platform::ShowCommand::hide);
    if (ui.calls.reduced_mode()) ui.renderer.canvas.reset();
    last.reset();
  }
  return {};
}

std::string desktop_title(const UiState& ui, const DesktopMapState& state) {
  if (state.overview) return std::string(DESKTOP_TITLE_FORMAT_PREFIX) + OVERVIEW_TITLE;
  const auto& routes = ui.atlas->routes;
  const std::string name = state.route < routes.size() ? routes[state.route].name : "";
  return std::string(DESKTOP_TITLE_FORMAT_PREFIX) + name;
}

void resize_desktop(UiState& ui, WindowHandle window, std::int32_t header, float ratio) {
  ShellWindows& w = ui.calls.windows;
  const std::optional<platform::ClientRect> work = w.nearest_work_area(window);
  const std::optional<platform::ClientRect> outer = w.window_rect(window);
  const std::optional<platform::ClientRect> client = w.client_area_on_screen(window);
  if (!work || !outer || !client) return;
  const platform::ScreenSize frame = w.frame_size(usable_dpi(w.dpi(window)));
  const std::int32_t ww = work->right - work->left;
  const std::int32_t wh = work->bottom - work->top;
  const std::int32_t client_width = client->right - client->left;
  std::int32_t map_width =
      std::min({round_to_i32(static_cast<float>(wh - header - frame.height) * ratio),
                ww - frame.width, client_width});
  map_width = std::max(map_width, 1);
  const std::int32_t map_height = std::max(round_to_i32(static_cast<float>(map_width) / ratio), 1);
  const std::int32_t outer_width = map_width + frame.width;
  const std::int32_t outer_height = map_height + header + frame.height;
  const std::int32_t x = std::max(std::min(work->right - outer_width, outer->left), work->left);
  const std::int32_t y = std::max(std::min(work->bottom - outer_height, outer->top), work->top);
  w.set_position(window, x, y, outer_width, outer_height);
}

void update_desktop(UiState& ui, bool is_attached) {
  ShellWindows& w = ui.calls.windows;
  const WindowHandle window = ui.desktop.window();
  DesktopMapState& state = ui.desktop.state();
  if (is_attached || !ui.overlay_visible) {
    if (w.is_visible(window)) {
      w.show(window, platform::ShowCommand::hide);
      state.renderer = MapRenderer();
    }
    return;
  }
  const std::int32_t header = ui.panel.placed ? ui.panel.height : 0;
  const bool was_visible = w.is_visible(window);
  // The state starts without a route; its ratio is then the first route's.
  const float old_ratio = shown_ratio(*ui.atlas, state.route, state.overview);
  const bool content_changed = state.route != ui.preview_route || state.overview != ui.overview ||
                               state.show_extra != !ui.hide_extra;
  const bool header_changed = state.header != header;
  state.route = ui.preview_route;
  state.overview = ui.overview;
  state.show_extra = !ui.hide_extra;
  state.header = header;
  if (content_changed) {
    w.set_title(window, desktop_title(ui, state));
    w.invalidate(window);
  }
  const float ratio = shown_ratio(*ui.atlas, state.route, state.overview);
  if (!header_changed && was_visible && ratio == old_ratio) return;
  if (!w.is_minimized(window) && !w.is_maximized(window)) {
    resize_desktop(ui, window, header, ratio);
  }
  center_docked_panel(ui.panel.window, window, ui.calls.panel);
  w.invalidate(window);
  if (!was_visible) w.show(window, platform::ShowCommand::show_no_activate);
}

}  // namespace

std::expected<void, std::string> refresh_ui(UiState& ui) {
  const bool is_attached = attached(ui);
  const Atlas& atlas = *ui.atlas;
  const std::optional<std::uint64_t> selected = selected_route(atlas, ui.manual_route, ui.snapshot);
  const std::uint64_t shown = is_attached ? ui.current_route : ui.preview_route;

  if (auto hosted = host_panel(ui, is_attached); !hosted) return hosted;

  const std::optional<RenderRequest> request =
      build_overlay_request({ui.snapshot, atlas, selected, shown, ui.overview, ui.hide_extra,
                             ui.settings_open, ui.overlay_visible});
  if (auto presented = present_overlay(ui, request); !presented) return presented;

  const std::string status =
      compose_status({ui.snapshot, atlas, selected, is_attached, ui.options_save_failed,
                      ui.settings_open, ui.calls.capture_exclusion_failed()});

  PanelAnchor anchor{ui.snapshot.window.x, ui.snapshot.window.y, ui.snapshot.window.width,
                     ui.snapshot.window.height};
  if (!is_attached) {
    const auto client = ui.calls.windows.client_area_on_screen(ui.desktop.window());
    anchor = client ? PanelAnchor{client->left, client->top, client->right - client->left,
                                  client->bottom - client->top}
                    : PanelAnchor{};
  }
  bool visible = false;
  if (ui.overlay_visible) {
    visible = !is_attached || ui.settings_open || ui.snapshot.window.focused;
  }
  const bool pickers = !is_attached || ui.snapshot.screen_kind == "world_map";
  const std::uint64_t choice =
      is_attached ? (ui.manual_route ? *ui.manual_route + 1 : 0) : ui.preview_route + 1;
  update_panel(ui.panel, anchor, visible, ui.settings_open, pickers, status, choice, ui.overview,
               ui.hide_extra);

  update_desktop(ui, is_attached);
  return {};
}

}  // namespace zn
