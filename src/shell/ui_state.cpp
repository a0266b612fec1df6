#include "shell/ui_state.hpp"

#include "core/low_power.hpp"
#include "shell/display_options.hpp"
#include "shell/overlay_window.hpp"

namespace zn {

ShellCalls system_shell_calls() {
  return {platform::system_shell_windows(),
          platform::system_panel_calls(),
          [](platform::WindowHandle window, bool click_through) {
            return configure_overlay_window(window, click_through);
          },
          [](bool sanctuary, bool hide_extra) { return save_options(sanctuary, hide_extra); },
          [] { return capture_exclusion_failed(); },
          [] { return reduced_mode(); }};
}

std::optional<std::uint64_t> selected_route(const Atlas& atlas,
                                            const std::optional<std::uint64_t>& manual_route,
                                            const WorkerSnapshot& snapshot) {
  if (manual_route) return manual_route;
  if (!snapshot.region_name) return std::nullopt;
  for (std::uint64_t i = 0; i < atlas.routes.size(); ++i) {
    if (atlas.routes[i].id == *snapshot.region_name) return i;
  }
  return std::nullopt;
}

}  // namespace zn
