// Reads the committed atlas with a plain JSON parser and checks what the program relies on.
#include "assetgen/encoding.hpp"
#include "assetgen/master_picture.hpp"
#include "assetgen/route_table.hpp"
#include "core/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace zn::assetgen {
namespace {

const nlohmann::json& atlas() {
  static const nlohmann::json& doc = *new nlohmann::json([] {
    const auto bytes = embedded_asset("atlas.json.zlib");
    const auto text = zlib_inflate(bytes);
    return text ? nlohmann::json::parse(text->begin(), text->end(), nullptr, false)
                : nlohmann::json();
  }());
  return doc;
}

struct WholeMapPoint {
  double x;
  double y;
};

WholeMapPoint to_whole_map(const nlohmann::json& route, const nlohmann::json& p) {
  const auto& b = route["boundsInSanctuary"];
  return {b["x"].get<double>() + p["x"].get<double>() * b["width"].get<double>(),
          b["y"].get<double>() + p["y"].get<double>() * b["height"].get<double>()};
}

TEST(AtlasDocument, IsOneLevelNineZlibStreamWithEveryTopLevelKey) {
  const auto bytes = embedded_asset("atlas.json.zlib");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0x78);
  EXPECT_EQ(bytes[1], 0xDA);
  ASSERT_TRUE(atlas().is_object());
  for (const char* key :
       {"vornakSites", "routes", "sanctuaryAspectRatio", "version", "routeCount", "tileVersion",
        "routeSource", "mapSource", "siteSource", "sanctuaryInWorldMap"}) {
    EXPECT_TRUE(atlas().contains(key)) << key;
  }
  EXPECT_EQ(atlas()["version"], 4);
  EXPECT_EQ(atlas()["routeCount"], 17);
  EXPECT_EQ(atlas()["tileVersion"], "a86e6a6250");
  EXPECT_DOUBLE_EQ(atlas()["sanctuaryAspectRatio"].get<double>(), 1.2234);
  for (const char* key : {"x", "y", "width", "height"}) {
    EXPECT_TRUE(atlas()["sanctuaryInWorldMap"][key].is_number()) << key;
  }
}

TEST(AtlasDocument, RoutesCarryTheirNamesShapesAndCounts) {
  const auto& routes = atlas()["routes"];
  const auto table = route_table();
  ASSERT_EQ(routes.size(), table.size());
  std::size_t waypoints = 0;
  std::size_t points = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& r = routes[i];
    SCOPED_TRACE(std::string(table[i].id));
    EXPECT_EQ(r["id"], table[i].id);
    EXPECT_EQ(r["name"], table[i].name);
    EXPECT_EQ(r["region"], table[i].region);
    EXPECT_EQ(r["waypointName"], table[i].waypoint_name);
    EXPECT_DOUBLE_EQ(r["aspectRatio"].get<double>(), 1.70803);
    EXPECT_EQ(r["isLoop"], true);
    EXPECT_TRUE(r["clockwise"].is_boolean());
    const auto& b = r["boundsInSanctuary"];
    EXPECT_NEAR(b["width"].get<double>() * 1.2234 / b["height"].get<double>(), 1.70803, 1e-4);
    EXPECT_GE(b["x"].get<double>(), 0.0);
    EXPECT_GE(b["y"].get<double>(), 0.0);
    EXPECT_LE(b["x"].get<double>() + b["width"].get<double>(), 1.0);
    EXPECT_LE(b["y"].get<double>() + b["height"].get<double>(), 1.0);
    EXPECT_EQ(r.contains("waypointPos"), table[i].has_waypoint);
    waypoints += r.contains("waypointPos") ? 1 : 0;

    const auto& path = r["pathVertices"];
    EXPECT_GE(path.size(), 113u);
    EXPECT_LE(path.size(), 215u);
    std::set<std::pair<double, double>> vertices;
    double area = 0.0;
    for (std::size_t k = 0; k < path.size(); ++k) {
      const auto& p = path[k];
      const auto& q = path[(k + 1) % path.size()];
      EXPECT_TRUE(p["x"].get<double>() > 0.0 && p["x"].get<double>() < 1.0 &&
                  p["y"].get<double>() > 0.0 && p["y"].get<double>() < 1.0);
      vertices.insert({p["x"].get<double>(), p["y"].get<double>()});
      area +=
          p["x"].get<double>() * q["y"].get<double>() - q["x"].get<double>() * p["y"].get<double>();
    }
    // With y pointing down, a positive shoelace sum runs clockwise on screen.
    EXPECT_EQ(area > 0.0, r["clockwise"].get<bool>());

    const auto& rp = r["routePoints"];
    EXPECT_GE(rp.size(), 9u);
    EXPECT_LE(rp.size(), 28u);
    points += rp.size();
    for (std::size_t k = 0; k < rp.size(); ++k) {
      EXPECT_EQ(rp[k]["id"], std::string(table[i].id) + "-p" + std::to_string(k + 1));
      EXPECT_EQ(rp[k]["routeOrder"], k + 1);
      EXPECT_EQ(rp[k]["region"], table[i].region);
      EXPECT_TRUE(vertices.contains({rp[k]["x"].get<double>(), rp[k]["y"].get<double>()}))
          << "route point " << k + 1 << " lies on a path vertex";
    }
  }
  EXPECT_EQ(waypoints, 13u);
  EXPECT_EQ(points, 364u);
}

TEST(AtlasDocument, EveryRoutePointIsASiteOfItsRouteAndSharedSitesLieInBothAreas) {
  const auto& sites = atlas()["vornakSites"];
  ASSERT_EQ(sites.size(), 756u);
  std::map<std::size_t, std::size_t> by_route_count;
  for (const auto& s : sites) {
    ++by_route_count[s["routeIds"].size()];
  }
  EXPECT_EQ(by_route_count[0], 396u);
  EXPECT_EQ(by_route_count[1], 356u);
  EXPECT_EQ(by_route_count[2], 4u);
  EXPECT_EQ(by_route_count.size(), 3u);

  std::map<std::string, const nlohmann::json*> routes;
  for (const auto& r : atlas()["routes"]) {
    routes[r["id"].get<std::string>()] = &r;
  }
  std::map<std::string, std::size_t> sites_per_route;
  for (const auto& s : sites) {
    for (const auto& id : s["routeIds"]) {
      const auto it = routes.find(id.get<std::string>());
      ASSERT_NE(it, routes.end()) << id;
      const auto& route = *it->second;
      ++sites_per_route[id.get<std::string>()];
      bool found = false;
      for (const auto& p : route["routePoints"]) {
        const WholeMapPoint w = to_whole_map(route, p);
        found = found || (std::fabs(w.x - s["x"].get<double>()) < 3e-6 &&
                          std::fabs(w.y - s["y"].get<double>()) < 3e-6);
      }
      EXPECT_TRUE(found) << "site (" << s["x"] << ", " << s["y"] << ") of " << id;
    }
  }
  for (const auto& [id, route] : routes) {
    EXPECT_EQ(sites_per_route[id], (*route)["routePoints"].size()) << id;
  }
}

TEST(AtlasDocument, EveryRouteAreaWithItsContextBorderLiesOnTheMasterPicture) {
  // The master shows the map plus an apron; the context tiles need 40 of 240 (and 141)
  // cells beyond each side of every route area.
  const double apron_x = static_cast<double>(kMasterApron) / kMasterMapWidth;
  const double apron_y = static_cast<double>(kMasterApron) * 1.2234 / kMasterMapWidth;
  for (const auto& r : atlas()["routes"]) {
    const auto& b = r["boundsInSanctuary"];
    const double dx = b["width"].get<double>() * 40.0 / 240.0;
    const double dy = b["height"].get<double>() * 40.0 / 141.0;
    EXPECT_GE(b["x"].get<double>() - dx, -apron_x) << r["id"];
    EXPECT_GE(b["y"].get<double>() - dy, -apron_y) << r["id"];
    EXPECT_LE(b["x"].get<double>() + b["width"].get<double>() + dx, 1.0 + apron_x) << r["id"];
    EXPECT_LE(b["y"].get<double>() + b["height"].get<double>() + dy, 1.0 + apron_y) << r["id"];
  }
}

}  // namespace
}  // namespace zn::assetgen
