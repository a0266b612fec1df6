// The 17 loop routes of the game world: names and where our synthetic world puts them.
#pragma once

#include <span>
#include <string_view>

namespace zn::assetgen {

inline constexpr double kSanctuaryAspect = 1.2234;
inline constexpr double kRouteAspect = 1.70803;
inline constexpr std::string_view kOverviewName = "sanctuary-overview";
inline constexpr std::string_view kOverviewPictureKey = "sanctuary";

struct RouteInfo {
  std::string_view id;
  std::string_view name;
  std::string_view region;
  std::string_view waypoint_name;
  bool has_waypoint;
  // Where the synthetic world centres the route area, in whole-map units, and its width.
  double centre_x;
  double centre_y;
  double width;
  int route_points;  // sites on the loop
};

// In atlas order (the order of the route picker and of the terrain templates after the
// overview).
std::span<const RouteInfo> route_table();

// Route pairs whose areas overlap and which share two sites, by index into route_table().
struct SharedPair {
  int first;
  int second;
};
std::span<const SharedPair> shared_route_pairs();

}  // namespace zn::assetgen
