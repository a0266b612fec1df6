/*
 * Turns the atlas text into a map of per-route records, one for each distinct id. The entry point
 * parses the bytes and passes each element of the route list to read_route, which fetches its
 * fields through lookups that answer with a default instead of failing.
 */
#include "core/route_terrain_info.hpp"

#include <nlohmann/json.hpp>

#include "core/narrow_f32.hpp"

namespace zn {
namespace {

using Json = nlohmann::json;

// Null stands for both an absent key and a parent that is no object. A JSON null that is present
// still gives a pointer, so callers test the type too. The pointer is valid only as long as the
// object passed in.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

float number_or_zero(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_number() ? narrow_to_f32(value->get<double>()) : 0.0f;
}

std::string text_or_empty(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

RouteTerrainInfo read_route(const Json& route) {
  RouteTerrainInfo info;
  if (const Json* bounds = member(route, "boundsInSanctuary")) {
    info.bounds = {number_or_zero(*bounds, "x"), number_or_zero(*bounds, "y"),
                   number_or_zero(*bounds, "width"), number_or_zero(*bounds, "height")};
  }
  info.region = text_or_empty(route, "region");
  info.waypoint_name = text_or_empty(route, "waypointName");
  const Json* path = member(route, "pathVertices");
  if (path != nullptr && path->is_array()) {
    for (const Json& vertex : *path) {
      const Json* x = member(vertex, "x");
      const Json* y = member(vertex, "y");
      // A vertex needs both numbers; a default of 0 here would bend the path towards the edge.
      if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) continue;
      info.path_vertices.push_back(
          {narrow_to_f32(x->get<double>()), narrow_to_f32(y->get<double>())});
    }
  }
  return info;
}

}  // namespace

std::unordered_map<std::string, RouteTerrainInfo> route_terrain_info(
    std::span<const std::uint8_t> atlas_json) {
  std::unordered_map<std::string, RouteTerrainInfo> routes;
  // The last argument turns a syntax error into a discarded value instead of an exception; member
  // then answers null for it.
  const Json document = Json::parse(atlas_json.begin(), atlas_json.end(), nullptr, false);
  const Json* list = member(document, "routes");
  if (list == nullptr || !list->is_array()) return routes;
  for (const Json& route : *list) {
    routes[text_or_empty(route, "id")] = read_route(route);
  }
  return routes;
}

}  // namespace zn
