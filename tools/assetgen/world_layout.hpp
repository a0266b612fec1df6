// What lies on the synthetic world: the 17 route areas with their loop roads, sites and
// waypoints, the other sites, settlements, ruins, the road network, map icons and labels.
// All positions are in whole-map units.
#pragma once

#include "assetgen/geography.hpp"
#include "assetgen/route_table.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zn::assetgen {

struct WorldPoint {
  double x = 0.0;
  double y = 0.0;
};

struct WorldRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool contains(WorldPoint p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
};

struct RouteLayout {
  const RouteInfo* info = nullptr;
  WorldRect bounds;
  std::vector<WorldPoint> path;    // closed loop, in travel order
  std::vector<WorldPoint> points;  // the route's sites, in route order
  std::optional<WorldPoint> waypoint;
  bool clockwise = true;  // on screen, y pointing down
};

struct Site {
  WorldPoint position;
  std::vector<int> routes;  // indices into WorldLayout::routes
};

enum class SettlementKind : std::uint8_t { town, ruin };

struct Settlement {
  WorldPoint position;
  double radius = 0.0;  // in map heights
  SettlementKind kind = SettlementKind::town;
};

struct Road {
  std::vector<WorldPoint> line;
  double width = 0.0;  // in map heights
};

enum class IconKind : std::uint8_t { waypoint, town, dungeon };

struct Icon {
  WorldPoint position;
  IconKind kind = IconKind::town;
};

struct Label {
  std::string text;
  WorldPoint position;  // centre
  double size = 0.0;    // text height in map heights
};

struct WorldLayout {
  std::vector<RouteLayout> routes;  // atlas order
  std::vector<Site> sites;
  std::vector<Settlement> settlements;
  std::vector<Road> roads;
  std::vector<Icon> icons;
  std::vector<Label> labels;
};

WorldLayout build_layout(const Geography& geography);

// The route area enlarged by the context border of 40 template cells on every side.
WorldRect context_rect(const WorldRect& bounds);

}  // namespace zn::assetgen
