// The route atlas: the 17 loop routes with their areas, paths, sites and waypoints, and every
// Vornak site of the whole map. Whole-map units are fractions of the whole-map picture,
// route-area units fractions of one route's area picture (y downward in both).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/norm_geometry.hpp"

namespace zn {

struct Route {
  std::string id;    // equals the name of the route's terrain template
  std::string name;  // Korean display name
  float aspectRatio = 0;
  bool isLoop = false;
  NormRect boundsInSanctuary;        // whole-map units
  std::optional<Point> waypointPos;  // route-area units
  std::vector<Point> routePoints;    // route-area units, in route order
  std::vector<Point> pathVertices;   // route-area units
};

struct VornakSite {
  Point position;  // whole-map units
  std::vector<std::string> routeIds;
};

struct Atlas {
  std::vector<VornakSite> vornakSites;
  std::vector<Route> routes;  // document order, which is the route index of the interface
  float sanctuaryAspectRatio = 0;
};

// The atlas carried by the program.
[[nodiscard]] std::expected<Atlas, std::string> load_atlas();
// Reads an atlas from a zlib-compressed JSON document; the error text names the problem and
// the line and column of the inflated text at which reading stopped.
[[nodiscard]] std::expected<Atlas, std::string> load_atlas(
    std::span<const std::uint8_t> compressed);

}  // namespace zn
