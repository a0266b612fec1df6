// Route metadata for the terrain templates, read leniently from the atlas JSON: whatever is
// missing or of another type takes a default, so damaged metadata never stops the templates.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/norm_geometry.hpp"

namespace zn {

struct RouteTerrainInfo {
  NormRect bounds;  // whole-map units; 0 where the atlas gives no number
  std::string region;
  std::string waypoint_name;
  std::vector<Point> path_vertices;  // route-area units
};

// Keyed by route id. Empty unless the text is one JSON value: an object with an array under
// "routes". Elements without a text "id" are keyed "", and a later id replaces an earlier one.
std::unordered_map<std::string, RouteTerrainInfo> route_terrain_info(
    std::span<const std::uint8_t> atlas_json);

}  // namespace zn
