// The vision loop's memory of where the player is: the region locked as the player's, the
// route areas around the player's position on the Tab map and the Tab map's picture for the
// minimap registration.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/norm_geometry.hpp"
#include "minimap/tab_map_context.hpp"

namespace zn {

struct PlayerSighting {
  Point position;  // whole-map units
  std::chrono::steady_clock::time_point time;
};

struct RegionHint {
  std::optional<std::uint64_t> locked;  // template the player is taken to be in
  // The Tab-map data: route templates around the player, nearest route path first, when
  // they were last refreshed and the player's position seen on the map.
  std::vector<std::uint64_t> tab_candidates;
  std::optional<std::chrono::steady_clock::time_point> tab_time;
  std::optional<PlayerSighting> player;
  TabMapContextHandle context;
};

// Templates for a new minimap session: the manual one unless a player position contradicts
// it, else the locked one, else the Tab candidates.
std::vector<std::uint64_t> select_minimap_candidates(const RegionHint& hint,
                                                     std::optional<std::uint64_t> manual);

// Everything, the locked template included (a dungeon).
void clear_region_hint(RegionHint& hint);

// The Tab-map data and the context; the locked template stays (the window moved or its
// activity changed).
void clear_tab_map_data(RegionHint& hint);

// On a capture error or a loading or menu screen: Tab-map data none or at least 2 s old are
// cleared, and the context with them unless a template is locked.
void expire_tab_map_data(RegionHint& hint, std::chrono::steady_clock::time_point now);

}  // namespace zn
