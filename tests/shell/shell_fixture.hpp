// A small atlas of binary-exact geometry and a user-interface state over in-memory windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/in_memory_panel_window.hpp"
#include "platform/in_memory_shell_windows.hpp"
#include "shell/ui_state.hpp"

namespace zn::test {

inline Atlas two_route_atlas() {
  Atlas atlas;
  atlas.sanctuaryAspectRatio = 1.2234f;
  Route alpha;
  alpha.id = "alpha";
  alpha.name = "알파";
  alpha.aspectRatio = 1.70803f;
  // Powers of two are exact in float, so positions computed from these bounds can be compared
  // without rounding error.
  alpha.boundsInSanctuary = {0.125f, 0.25f, 0.25f, 0.125f};
  alpha.routePoints = {{0.2f, 0.2f}, {0.8f, 0.8f}};
  // Beta starts as a copy and so shares alpha's route points; tests can tell the two apart only by
  // id, name, aspect ratio and bounds.
  Route beta = alpha;
  beta.id = "beta";
  beta.name = "베타";
  beta.aspectRatio = 1.5f;
  beta.boundsInSanctuary = {0.5f, 0.5f, 0.125f, 0.25f};
  atlas.routes = {alpha, beta};
  return atlas;
}

// The windows, the calls' outcomes and a state in desktop mode, settings open.
struct ShellWorld {
  platform::InMemoryShellWindows windows;
  platform::InMemoryPanelWindow panel_calls;
  std::vector<std::pair<platform::WindowHandle, bool>> configured;
  std::vector<std::pair<bool, bool>> saved;
  // These flags are read when a callback runs, so a test can change them after make_ui.
  bool save_fails = false;
  bool exclusion_failed = false;
  bool reduced = false;

  // The callbacks capture this, so the ShellWorld must stay where it is and outlive any UiState
  // built from it.
  ShellCalls calls() {
    return {windows,
            panel_calls,
            [this](platform::WindowHandle window,
                   bool click_through) -> std::expected<void, std::string> {
              configured.emplace_back(window, click_through);
              return {};
            },
            [this](bool sanctuary, bool hide_extra) -> std::expected<void, std::string> {
              // Recorded before the failure check, so a save that is refused still appears in
              // saved.
              saved.emplace_back(sanctuary, hide_extra);
              if (save_fails) return std::unexpected(std::string("disk full"));
              return {};
            },
            [this] { return exclusion_failed; },
            [this] { return reduced; }};
  }

  // The order follows the handles: the map window is passed to the panel, and the panel's handle
  // to the desktop window and the shared control. Those handles must be read before panel is moved
  // into the UiState. The map, panel and desktop windows exist only in memory.
  std::unique_ptr<UiState> make_ui() {
    auto atlas = std::make_shared<const Atlas>(two_route_atlas());
    const platform::WindowHandle map = *windows.create_window({u"ZenthNativeMap", "map"});
    PanelHost panel = create_panel_window(map, atlas->routes, panel_calls).value();
    DesktopWindow desktop = create_desktop_window(panel.window, atlas, windows).value();
    WorkerSnapshot snapshot;
    snapshot.status = "Diablo IV 창을 찾는 중";
    auto control = std::make_shared<SharedControl>(panel.window);
    std::unique_ptr<UiState> ui(new UiState{
        calls(), std::move(snapshot), control, std::move(desktop), std::move(panel), MapRenderer(),
        atlas, map, std::nullopt, 0, 0, false, false, false, true, false});
    ui->settings_open = true;
    return ui;
  }
};

// The game's client area at (100, 50), 1024 x 512, focused.
inline GameWindowInfo game_window() { return {"Diablo IV", 100, 50, 1024, 512, true, true}; }

}  // namespace zn::test
