#include "shell/message_loop.hpp"

#include <array>

#include "core/system_error_text.hpp"
#include "platform/desktop_window_messages.hpp"
#include "shell/panel_commands.hpp"
#include "shell/panel_window_proc.hpp"
#include "shell/refresh.hpp"

namespace zn {
namespace {

using Result = std::expected<Handled, std::string>;

Result after(std::expected<void, std::string> step) {
  if (!step) return std::unexpected(step.error());
  return Handled::done;
}

std::optional<std::uint64_t> route_with_id(const Atlas& atlas, const std::string& id) {
  for (std::uint64_t i = 0; i < atlas.routes.size(); ++i) {
    if (atlas.routes[i].id == id) return i;
  }
  return std::nullopt;
}

void choose_route_from_snapshot(UiState& ui) {
  std::optional<std::uint64_t> chosen = ui.manual_route;
  if (!chosen) {
    const Atlas& atlas = *ui.atlas;
    if (ui.snapshot.region_name) chosen = route_with_id(atlas, *ui.snapshot.region_name);
    if (!chosen && ui.snapshot.tab_map) chosen = route_with_id(atlas, ui.snapshot.tab_map->name);
  }
  if (chosen && *chosen != ui.current_route) {
    ui.current_route = *chosen;
    publish_selection(ui);
  }
}

void save(UiState& ui) {
  ui.options_save_failed = !ui.calls.save_options(ui.overview, ui.hide_extra).has_value();
}

[[nodiscard]] std::expected<void, std::string> toggle_overlay(UiState& ui) {
  ui.overlay_visible = !ui.overlay_visible;
  ui.snapshot.tab_map.reset();
  ui.snapshot.minimap.reset();
  publish_selection(ui);
  return refresh_ui(ui);
}

// Settings open, overlay visible and, over the game, the Tab map on screen.
bool pickers_usable(const UiState& ui) {
  return ui.settings_open && ui.overlay_visible &&
         (!attached(ui) || ui.snapshot.screen_kind == "world_map");
}

Result choose_route(UiState& ui, std::intptr_t k) {
  if (!pickers_usable(ui) || k < 0 || static_cast<std::uint64_t>(k) > ui.atlas->routes.size()) {
    return Handled::done;
  }
  const bool is_attached = attached(ui);
  if (k > 0) {
    const auto index = static_cast<std::uint64_t>(k - 1);
    if (is_attached) {
      ui.manual_route = index;
      ui.current_route = index;
    } else {
      ui.preview_route = index;
    }
  } else if (is_attached) {
    ui.manual_route.reset();
  } else {
    ui.preview_route = 0;
  }
  if (is_attached) {
    ui.snapshot.minimap.reset();
    ui.snapshot.region_name.reset();
    publish_selection(ui);
  }
  if (k > 0 && ui.overview) {
    ui.overview = false;
    save(ui);
  }
  return after(refresh_ui(ui));
}

Result ask_exit(UiState& ui) {
  if (auto opened = set_settings_open(ui, true); !opened) return std::unexpected(opened.error());
  if (ui.panel.state) {
    if (auto state = ui.panel.state->take_exclusive()) {
      (*state)->view = PanelView::exit_confirmation;
      (*state)->focus = 0;
      (*state)->pressed.reset();
    }
  }
  ++ui.panel.confirm_request;
  ui.panel.dirty = true;
  return after(refresh_ui(ui));
}

Result run_tray_menu(UiState& ui, LoopCalls& calls, std::intptr_t argument) {
  const std::array<platform::TrayMenuItem, 3> items{{
      {COMMAND_HIDE_OVERLAY, ui.overlay_visible ? TRAY_ITEM_HIDE_OVERLAY : TRAY_ITEM_SHOW_OVERLAY},
      {COMMAND_OPEN_SETTINGS, TRAY_ITEM_SETTINGS},
      {COMMAND_ASK_EXIT, TRAY_ITEM_EXIT},
  }};
  const std::uint32_t chosen =
      calls.tray.choose(ui.panel.window, TRAY_ICON_ID, items, tray_anchor(argument));
  // The menu offers nothing beyond these; 0 is no choice.
  if (chosen < COMMAND_CLOSE_SETTINGS || chosen > COMMAND_OPEN_SETTINGS) return Handled::done;
  return handle_command(ui, calls, static_cast<std::uint16_t>(chosen), argument);
}

}  // namespace

void publish_selection(UiState& ui) {
  const auto& routes = ui.atlas->routes;
  ControlSelection selection;
  selection.overlay_visible = ui.overlay_visible;
  if (ui.manual_route && *ui.manual_route < routes.size()) {
    selection.manual_route_id = routes[*ui.manual_route].id;
  }
  if (ui.current_route < routes.size()) selection.current_route_id = routes[ui.current_route].id;
  ui.control->publish_selection(std::move(selection));
}

std::expected<void, std::string> set_settings_open(UiState& ui, bool open) {
  platform::ShellWindows& w = ui.calls.windows;
  const platform::WindowHandle panel = ui.panel.window;
  const bool is_attached = attached(ui);
  if (is_attached && ui.settings_open && !open) {
    // Clearing the layered style drops the constant alpha; the set-up lays it anew.
    w.set_extended_style(panel, w.extended_style(panel) & ~platform::WS_EX_LAYERED_BIT);
    ui.settings_open = false;
    if (auto configured = ui.calls.configure_overlay(panel, true); !configured) return configured;
  } else {
    if (open && !is_attached && w.is_minimized(ui.desktop.window())) {
      w.show(ui.desktop.window(), platform::ShowCommand::restore);
    }
    ui.settings_open = open;
    if (open && !ui.overlay_visible) {
      ui.overlay_visible = true;
      publish_selection(ui);
    }
    if (is_attached) {
      if (auto configured = ui.calls.configure_overlay(panel, !open); !configured) {
        return configured;
      }
    }
  }
  if (auto refreshed = refresh_ui(ui); !refreshed) return refreshed;
  if (ui.settings_open) {
    w.set_foreground(panel);
    if (ui.panel.web_view && ui.panel.web_view_shown) {
      ui.panel.web_view->move_focus();
    } else {
      w.set_focus(panel);
    }
  }
  return {};
}

std::expected<void, std::string> take_snapshot(UiState& ui, WorkerSnapshot snapshot) {
  if (ui.overlay_visible) {
    if (snapshot.window.found != ui.snapshot.window.found) {
      ui.settings_open = !snapshot.window.found;
    }
    ui.snapshot = std::move(snapshot);
    choose_route_from_snapshot(ui);
  }
  return refresh_ui(ui);
}

std::optional<platform::ScreenPoint> tray_anchor(std::intptr_t argument) {
  const auto bits = static_cast<std::uint64_t>(argument);
  if ((bits & 0xFFFFFFFFu) == 0xFFFFFFFFu) return std::nullopt;
  return platform::ScreenPoint{static_cast<std::int16_t>(bits & 0xFFFF),
                               static_cast<std::int16_t>((bits >> 16) & 0xFFFF)};
}

std::expected<Handled, std::string> handle_command(UiState& ui, LoopCalls& calls,
                                                   std::uint16_t command, std::intptr_t argument) {
  switch (command) {
    case COMMAND_CLOSE_SETTINGS:
      if (!ui.settings_open) return Handled::done;
      return after(set_settings_open(ui, false));
    case COMMAND_CHOOSE_ROUTE:
      return choose_route(ui, argument);
    case COMMAND_CHOOSE_MODE:
      if ((argument != 0 && argument != 1) || !pickers_usable(ui)) return Handled::done;
      ui.overview = argument == 1;
      save(ui);
      return after(refresh_ui(ui));
    case COMMAND_SHOW_EXTRA:
      if ((argument != 0 && argument != 1) || !ui.settings_open || !ui.overlay_visible) {
        return Handled::done;
      }
      ui.hide_extra = argument == 0;
      save(ui);
      return after(refresh_ui(ui));
    case COMMAND_ASK_EXIT:
      return ask_exit(ui);
    case COMMAND_EXIT:
      if (!ui.settings_open || !ui.overlay_visible) return Handled::done;
      return Handled::exit;
    case COMMAND_PAGE_READY:
      ui.panel.page_ready = true;
      ui.panel.dirty = true;
      return after(refresh_ui(ui));
    case COMMAND_HIDE_OVERLAY:
      return after(toggle_overlay(ui));
    case COMMAND_OPEN_SETTINGS:
      return after(set_settings_open(ui, true));
    case COMMAND_TRAY_MENU:
      return run_tray_menu(ui, calls, argument);
    default:
      return Handled::done;
  }
}

std::expected<Handled, std::string> handle_message(UiState& ui, LoopCalls& calls,
                                                   const platform::WindowMessage& message,
                                                   HotkeyOutcome hotkeys) {
  const bool to_panel = message.window == ui.panel.window;
  switch (message.message) {
    case SNAPSHOT_READY_MESSAGE:
      if (to_panel) return Handled::done;
      break;
    case PANEL_COMMAND_MESSAGE:
      if (to_panel) {
        return handle_command(ui, calls, static_cast<std::uint16_t>(message.wparam & 0xFFFF),
                              message.lparam);
      }
      break;
    case REFRESH_MESSAGE:
      if (to_panel) return after(refresh_ui(ui));
      break;
    case platform::MSG_HOTKEY:
      if (!to_panel) break;
      if (message.wparam == HOTKEY_TOGGLE_SETTINGS)
        return after(set_settings_open(ui, !ui.settings_open));
      if (message.wparam == HOTKEY_TOGGLE_OVERLAY) return after(toggle_overlay(ui));
      break;
    case platform::MSG_KEYDOWN:
      if (message.wparam == platform::KEY_F9 && !hotkeys.settings) {
        return after(set_settings_open(ui, !ui.settings_open));
      }
      if (message.wparam == platform::KEY_F8 && !hotkeys.overlay) return after(toggle_overlay(ui));
      break;
    default:
      break;
  }
  return Handled::not_ours;
}

std::expected<void, std::string> run_message_loop(SnapshotSlot& slot, UiState& ui,
                                                  HotkeyOutcome hotkeys, LoopCalls calls) {
  while (true) {
    if (std::optional<WorkerSnapshot> taken = slot.take()) {
      if (auto refreshed = take_snapshot(ui, std::move(*taken)); !refreshed) return refreshed;
    }
    std::optional<platform::WindowMessage> message = take_deferred_message();
    if (!message) {
      auto next = calls.messages.next();
      if (!next) return std::unexpected(os_error_text(next.error()));
      if (!*next) return {};
      message = **next;
    }
    auto handled = handle_message(ui, calls, *message, hotkeys);
    if (!handled) return std::unexpected(handled.error());
    if (*handled == Handled::exit) return {};
    if (*handled == Handled::not_ours) calls.messages.dispatch(*message);
  }
}

}  // namespace zn
