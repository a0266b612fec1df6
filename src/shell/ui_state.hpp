// The user-interface thread's state, and the calls through which it changes the windows and
// the display options (the system's, or a test's).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/atlas.hpp"
#include "platform/panel_calls.hpp"
#include "platform/shell_windows.hpp"
#include "shell/desktop_window.hpp"
#include "shell/map_renderer.hpp"
#include "shell/panel_host.hpp"
#include "vision/shared_control.hpp"
#include "vision/worker_snapshot.hpp"

namespace zn {

struct ShellCalls {
  platform::ShellWindows& windows;
  platform::PanelCalls& panel;
  std::function<std::expected<void, std::string>(platform::WindowHandle, bool click_through)>
      configure_overlay;
  std::function<std::expected<void, std::string>(bool sanctuary, bool hide_extra)> save_options;
  std::function<bool()> capture_exclusion_failed;
  std::function<bool()> reduced_mode;
};

// The system's calls.
ShellCalls system_shell_calls();

// Members are destroyed bottom-up: the atlas, the overlay's renderer, the panel, the desktop
// window, the control and the snapshot, in that order.
struct UiState {
  ShellCalls calls;
  WorkerSnapshot snapshot;
  std::shared_ptr<SharedControl> control;
  DesktopWindow desktop;
  PanelHost panel;
  MapRenderer renderer;
  std::shared_ptr<const Atlas> atlas;
  platform::WindowHandle map_window = 0;
  std::optional<std::uint64_t> manual_route;
  std::uint64_t current_route = 0;
  std::uint64_t preview_route = 0;
  bool overview = false;
  bool hide_extra = false;
  bool settings_open = false;
  bool overlay_visible = true;
  bool options_save_failed = false;
};

// The user interface follows the game window.
inline bool attached(const UiState& ui) { return ui.snapshot.window.found; }
// The route chosen by hand, else the one the snapshot's region names.
std::optional<std::uint64_t> selected_route(const Atlas& atlas,
                                            const std::optional<std::uint64_t>& manual_route,
                                            const WorkerSnapshot& snapshot);

}  // namespace zn
