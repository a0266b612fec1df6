/*
 * Writes a world layout as an atlas JSON document and reads the ids and bounds of routes back from
 * such a document. Sites are stored in whole-map coordinates but a route's path, points and
 * waypoint relative to its bounds, so a reader needs boundsInSanctuary to place them. atlas_routes
 * checks the fields before it reads them and reports the first defect as text.
 */
#include "assetgen/atlas_document.hpp"

#include "assetgen/route_table.hpp"

#include <cmath>

namespace zn::assetgen {

namespace {

// Keeps six decimals: 0.12345678 becomes 0.123457.
double rounded(double v) { return std::round(v * 1e6) / 1e6; }

Json point(double x, double y) {
  Json p = Json::object();
  p["x"] = rounded(x);
  p["y"] = rounded(y);
  return p;
}

// Gives the point as shares of the rectangle: with b.x = 0.2 and b.width = 0.4, x = 0.3 becomes
// 0.25. A point outside gives a value below 0 or above 1. Width and height must not be zero.
Json route_point(const WorldRect& b, WorldPoint p) {
  return point((p.x - b.x) / b.width, (p.y - b.y) / b.height);
}

}  // namespace

Json atlas_document(const WorldLayout& layout, std::uint64_t seed) {
  Json doc = Json::object();
  Json sites = Json::array();
  for (const Site& s : layout.sites) {
    Json site = point(s.position.x, s.position.y);
    Json ids = Json::array();
    for (int r : s.routes) {
      // The layout refers to routes by index, the document by id, so its site entries do not
      // depend on the order of the routes.
      ids.push_back(std::string(layout.routes[static_cast<std::size_t>(r)].info->id));
    }
    site["routeIds"] = ids;
    sites.push_back(site);
  }
  doc["vornakSites"] = sites;
  Json routes = Json::array();
  for (const RouteLayout& route : layout.routes) {
    const WorldRect& b = route.bounds;
    Json r = Json::object();
    r["id"] = std::string(route.info->id);
    r["name"] = std::string(route.info->name);
    r["region"] = std::string(route.info->region);
    r["waypointName"] = std::string(route.info->waypoint_name);
    r["aspectRatio"] = kRouteAspect;
    r["isLoop"] = true;
    r["clockwise"] = route.clockwise;
    // Rounded only for the document: the points below are computed from the unrounded bounds, so a
    // position rebuilt from the document can be off by about a millionth.
    r["boundsInSanctuary"] = {{"x", rounded(b.x)},
                              {"y", rounded(b.y)},
                              {"width", rounded(b.width)},
                              {"height", rounded(b.height)}};
    // Without a waypoint the key is left out, not written as null.
    if (route.waypoint) {
      r["waypointPos"] = route_point(b, *route.waypoint);
    }
    Json path = Json::array();
    for (WorldPoint p : route.path) {
      path.push_back(route_point(b, p));
    }
    r["pathVertices"] = path;
    Json points = Json::array();
    for (std::size_t i = 0; i < route.points.size(); ++i) {
      const Json p = route_point(b, route.points[i]);
      Json item = Json::object();
      // Ids and routeOrder count from 1, so the first point of route "a" is "a-p1" with order 1.
      item["id"] = std::string(route.info->id) + "-p" + std::to_string(i + 1);
      item["routeOrder"] = i + 1;
      item["x"] = p["x"];
      item["y"] = p["y"];
      item["region"] = std::string(route.info->region);
      points.push_back(item);
    }
    r["routePoints"] = points;
    routes.push_back(r);
  }
  doc["routes"] = routes;
  doc["sanctuaryAspectRatio"] = kSanctuaryAspect;
  doc["version"] = 4;
  // The assignment to doc copied the array, so its size still holds here; moving it there would
  // make this count 0.
  doc["routeCount"] = routes.size();
  doc["tileVersion"] = "a86e6a6250";
  doc["routeSource"] = "assetgen synthetic routes, seed " + std::to_string(seed);
  doc["mapSource"] = "assetgen synthetic world, seed " + std::to_string(seed);
  doc["siteSource"] = "assetgen synthetic sites, seed " + std::to_string(seed);
  // Where this map would sit on a larger world map.
  doc["sanctuaryInWorldMap"] = {{"x", 0.0}, {"y", 0.0}, {"width", 1.0}, {"height", 1.0}};
  return doc;
}

std::expected<std::vector<AtlasRoute>, std::string> atlas_routes(const Json& document) {
  // The order of the tests matters: operator[] on a const Json must not be given a missing key, so
  // contains comes before it, and is_object before that.
  if (!document.is_object() || !document.contains("routes") || !document["routes"].is_array()) {
    return std::unexpected(std::string("the route data has no \"routes\" array"));
  }
  std::vector<AtlasRoute> out;
  for (const Json& r : document["routes"]) {
    if (!r.is_object() || !r.contains("id") || !r["id"].is_string() ||
        !r.contains("boundsInSanctuary")) {
      return std::unexpected(std::string("a route lacks \"id\" or \"boundsInSanctuary\""));
    }
    const Json& b = r["boundsInSanctuary"];
    for (const char* key : {"x", "y", "width", "height"}) {
      if (!b.is_object() || !b.contains(key) || !b[key].is_number()) {
        // The id was found to be a string above, so it can name the route in this message.
        return std::unexpected("route " + r["id"].get<std::string>() + ": bounds lack a number \"" +
                               key + "\"");
      }
    }
    AtlasRoute route{r["id"].get<std::string>(),
                     {b["x"].get<double>(), b["y"].get<double>(), b["width"].get<double>(),
                      b["height"].get<double>()}};
    if (route.bounds.width <= 0.0 || route.bounds.height <= 0.0) {
      return std::unexpected("route " + route.id + ": empty bounds");
    }
    out.push_back(std::move(route));
  }
  return out;
}

// dump() without an indent writes a single line, and ordered_json keeps the order of insertion, so
// the order in which atlas_document sets its keys shows in the text.
std::string atlas_text(const Json& document) { return document.dump(); }

}  // namespace zn::assetgen
