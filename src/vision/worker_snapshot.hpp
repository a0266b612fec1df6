// What one pass of the vision loop tells the user interface: the game window, the kind of
// screen, the status line and where the route is to be drawn.
#pragma once

#include <optional>
#include <string>

#include "core/norm_geometry.hpp"
#include "vision/game_window.hpp"
#include "vision/tab_map_step.hpp"

namespace zn {

// The minimap fix: the player's place and the minimap's view in the route template's units.
struct MinimapPlacement {
  std::string name;
  NormRect minimap_rect;  // client-normalized
  float x = 0;
  float y = 0;
  float extent_x = 0;
  float extent_y = 0;
  friend bool operator==(const MinimapPlacement&, const MinimapPlacement&) = default;
};

struct WorkerSnapshot {
  GameWindowInfo window;
  std::string screen_kind = "other";
  std::string status;
  std::optional<std::string> region_name;
  std::optional<TabMapPlacement> tab_map;
  std::optional<MinimapPlacement> minimap;
  bool registration_pending = false;
};

// Everything the user interface shows is equal; floats compare exactly, so a NaN never
// equals anything. registration_pending only paces the loop and is left out.
bool same_shown_content(const WorkerSnapshot& a, const WorkerSnapshot& b);

}  // namespace zn
