/*
 * Feeds JSON texts to the route parser and compares the resulting map, keyed by route id, with
 * what each case expects. The table separates two kinds of bad input: a missing or mistyped field
 * falls back to its default and leaves the entry in place, while a document that does not parse or
 * lacks the outer shape gives an empty map.
 */
#include "core/route_terrain_info.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zn {
namespace {

std::unordered_map<std::string, RouteTerrainInfo> read(std::string_view json) {
  return route_terrain_info({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
}

// The id is looked up even when no entry is expected, and the count covers the whole map, so stray
// extra entries fail too.
struct LenientCase {
  const char* what;
  std::string json;
  std::string id;                         // the entry looked at
  std::optional<RouteTerrainInfo> entry;  // none: no entry of that id
  std::size_t entries;
};

// Floats are compared exactly, which works because the cases use values such as 0.5 and 0.25 that
// binary floats hold without rounding.
void expect_same(const RouteTerrainInfo& actual, const RouteTerrainInfo& expected) {
  EXPECT_EQ(actual.bounds, expected.bounds);
  EXPECT_EQ(actual.region, expected.region);
  EXPECT_EQ(actual.waypoint_name, expected.waypoint_name);
  EXPECT_EQ(actual.path_vertices, expected.path_vertices);
}

TEST(RouteTerrainInfo, TakesDefaultsForWhateverIsMissingOrMistyped) {
  // Elements without a text id share the empty key, and a later element replaces an earlier one
  // whole: the number 3 follows the element with region "a", which leaves one entry with an empty
  // region.
  const LenientCase cases[] = {
      {"complete route",
       R"({"routes":[{"id":"r","region":"케지스탄","waypointName":"w","clockwise":true,
          "boundsInSanctuary":{"x":0.5,"y":1,"width":0.25,"height":2},
          "pathVertices":[{"x":0,"y":1},{"x":2,"y":0.5}]}]})",
       "r", RouteTerrainInfo{{0.5f, 1, 0.25f, 2}, "케지스탄", "w", {{0, 1}, {2, 0.5f}}}, 1},
      {"no bounds, texts or path", R"({"routes":[{"id":"r"}]})", "r",
       RouteTerrainInfo{{0, 0, 0, 0}, "", "", {}}, 1},
      {"one bound of another type",
       R"({"routes":[{"id":"r","boundsInSanctuary":{"x":"a","y":1,"width":2,"height":3}}]})", "r",
       RouteTerrainInfo{{0, 1, 2, 3}, "", "", {}}, 1},
      {"texts and path of other types",
       R"({"routes":[{"id":"r","region":1,"waypointName":null,"pathVertices":{"x":1,"y":2}}]})",
       "r", RouteTerrainInfo{{0, 0, 0, 0}, "", "", {}}, 1},
      {"unusable vertices skipped, later ones kept",
       R"({"routes":[{"id":"r","pathVertices":[{"x":1},{"x":"a","y":2},[3,4],{"x":5,"y":6}]}]})",
       "r", RouteTerrainInfo{{0, 0, 0, 0}, "", "", {{5, 6}}}, 1},
      {"element without a text id is keyed empty", R"({"routes":[{"id":7,"region":"a"},3]})", "",
       RouteTerrainInfo{{0, 0, 0, 0}, "", "", {}}, 1},
      {"later id replaces earlier",
       R"({"routes":[{"id":"r","region":"first"},{"id":"r","region":"second"}]})", "r",
       RouteTerrainInfo{{0, 0, 0, 0}, "second", "", {}}, 1},
      {"trailing white space is fine", "{\"routes\":[{\"id\":\"r\"}]}\n\t ", "r",
       RouteTerrainInfo{{0, 0, 0, 0}, "", "", {}}, 1},
      {"trailing text", R"({"routes":[{"id":"r"}]} x)", "r", std::nullopt, 0},
      {"syntax error", R"({"routes":[{"id":"r"})", "r", std::nullopt, 0},
      {"routes not an array", R"({"routes":{"id":"r"}})", "r", std::nullopt, 0},
      {"document not an object", R"([{"routes":[]}])", "r", std::nullopt, 0},
  };
  for (const LenientCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto routes = read(c.json);
    EXPECT_EQ(routes.size(), c.entries);
    const auto found = routes.find(c.id);
    // A mismatch has to end the test here, since the next line reads found->second, which is not
    // valid at end().
    ASSERT_EQ(found != routes.end(), c.entry.has_value());
    if (c.entry) expect_same(found->second, *c.entry);
  }
}

}  // namespace
}  // namespace zn
