// The tray icon's pop-up menu. Tests replace the system's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/desktop.hpp"

namespace zn::platform {

struct TrayMenuItem {
  std::uint32_t id = 0;
  std::string text;
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

class TrayMenu {
 public:
  virtual ~TrayMenu() = default;
  // Shows the items at anchor, or without one at the centre of the window's tray icon (the
  // cursor when the system cannot tell), and waits for the choice: the item's id, 0 for
  // none, which also gives the focus back to the tray. 0 when the menu cannot be built.
  virtual std::uint32_t choose(WindowHandle window, std::uint32_t icon_id,
                               std::span<const TrayMenuItem> items,
                               std::optional<ScreenPoint> anchor) = 0;
};

TrayMenu& system_tray_menu();

}  // namespace zn::platform
