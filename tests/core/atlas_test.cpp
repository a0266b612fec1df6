#include "core/atlas.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/zlib_fixture.hpp"

namespace zn {
namespace {

std::expected<Atlas, std::string> read(std::string_view json) {
  return load_atlas(test::zlib_compress(json));
}

// One route with every required key; tests splice in or replace keys around it.
constexpr std::string_view ROUTE_KEYS =
    R"("id":"r","name":"n","aspectRatio":1.5,"isLoop":true,)"
    R"("boundsInSanctuary":{"x":0.25,"y":0.5,"width":0.125,"height":0.0625},)"
    R"("routePoints":[{"x":0.5,"y":0.5}],"pathVertices":[])";

std::string document(std::string_view sites, std::string_view route_keys) {
  return std::string(R"({"vornakSites":[)") + std::string(sites) + R"(],"routes":[{)" +
         std::string(route_keys) + R"(}],"sanctuaryAspectRatio":1.25})";
}

struct ErrorCase {
  const char* what;
  std::string json;
  std::string message;
};

TEST(AtlasReader, ErrorsFailTheWholeLoadNamingProblemAndPosition) {
  const ErrorCase cases[] = {
      {"missing route key", R"({"vornakSites":[],"routes":[{"id":"r"}]})",
       "missing field `name` at line 1 column 38"},
      {"first missing key in field order", "{\"vornakSites\":[],\n\"version\":4}",
       "missing field `routes` at line 2 column 12"},
      {"duplicate key", "{\"vornakSites\":[],\n \"routes\":[],\n \"routes\":[]}",
       "duplicate field `routes` at line 3 column 9"},
      {"route array too short",
       R"({"vornakSites":[],"routes":[["r","n",1,true,[0,0,1,1],null,[]]]})",
       "invalid length 7, expected struct Route with 8 elements at line 1 column 62"},
      {"point array too long",
       R"({"vornakSites":[],"routes":[{)" + std::string(ROUTE_KEYS) +
           R"(,"waypointPos":[1,2,3]}]})",
       "invalid length 3, expected struct Point with 2 elements at line 1 column 223"},
      {"rect array too short", document("", R"("boundsInSanctuary":[0,0,1])"),
       "invalid length 3, expected struct NormRect with 4 elements at line 1 column 56"},
      {"atlas array too short", R"([[],[]])",
       "invalid length 2, expected struct Atlas with 3 elements at line 1 column 7"},
      {"trailing text", "{\"vornakSites\":[],\"routes\":[],\"sanctuaryAspectRatio\":1}\n \n x",
       "trailing characters at line 3 column 2"},
      {"site without x", document(R"({"y":1,"routeIds":[]})", ROUTE_KEYS),
       "missing field `x` at line 1 column 37"},
      {"site without routeIds", document(R"({"x":1,"y":1})", ROUTE_KEYS),
       "missing field `routeIds` at line 1 column 29"},
      {"site x twice", document(R"({"x":1,"routeIds":[],"x":2,"y":1})", ROUTE_KEYS),
       "duplicate field `x` at line 1 column 49"},
      {"site as array", document(R"([1,2,[]])", ROUTE_KEYS),
       "invalid type: sequence, expected struct VornakSite at line 1 column 17"},
      {"site x as text", document(R"({"x":"a","y":1,"routeIds":[]})", ROUTE_KEYS),
       "invalid type: string \"a\", expected f32 at line 1 column 45"},
      {"route as text", R"({"vornakSites":[],"routes":["r"]})",
       "invalid type: string \"r\", expected struct Route at line 1 column 31"},
      {"bool as f32", document("", R"("id":"r","name":"n","aspectRatio":true)"),
       "invalid type: boolean `true`, expected f32 at line 1 column 67"},
      {"integer as bool, position before the byte after the number",
       document("", R"("id":"r","name":"n","aspectRatio":1,"isLoop":1 )"),
       "invalid type: integer `1`, expected a boolean at line 1 column 75"},
      {"fraction as text", document("", R"("id":"r","name":0.5)"),
       "invalid type: floating point `0.5`, expected a string at line 1 column 48"},
      {"object as list", R"({"vornakSites":{}})",
       "invalid type: map, expected a sequence at line 1 column 16"},
      {"waypoint as text", document("", R"("waypointPos":"w")"),
       "invalid type: string \"w\", expected struct Point at line 1 column 46"},
      {"top level not a record", R"(17)",
       "invalid type: integer `17`, expected struct Atlas at line 1 column 2"},
      {"syntax error", "{\"vornakSites\":[],\n \"routes\": [}",
       "syntax error while parsing value - unexpected '}'; expected '[', '{', or a "
       "literal at line 2 column 13"},
      {"empty document", "",
       "syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal at line 1 column 0"}};
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto atlas = read(c.json);
    ASSERT_FALSE(atlas.has_value());
    EXPECT_EQ(atlas.error(), c.message);
  }
}

TEST(AtlasReader, CorruptOrTruncatedStreamIsAReadErrorAtThePositionReached) {
  const std::string json = document(R"({"x":1,"y":1,"routeIds":[]})", ROUTE_KEYS);
  auto compressed = test::zlib_compress(json);
  auto truncated = compressed;
  truncated.resize(truncated.size() - 8);  // loses the end of the text and the checksum
  // The checksum, read after the whole text. Built by appending: on a copied buffer g++ 12
  // cannot see that the last byte exists and warns of an overflow.
  auto corrupt = compressed;
  corrupt.pop_back();
  corrupt.push_back(static_cast<std::uint8_t>(compressed.back() ^ 0x01));
  auto corrupt_header = compressed;
  corrupt_header[0] = 0x00;

  const auto short_read = load_atlas(truncated);
  ASSERT_FALSE(short_read);
  const std::string prefix = "read error: unexpected end of compressed stream at line 1 column ";
  ASSERT_TRUE(short_read.error().starts_with(prefix)) << short_read.error();
  EXPECT_LT(std::stoul(short_read.error().substr(prefix.size())), json.size());

  const auto bad_checksum = load_atlas(corrupt);
  ASSERT_FALSE(bad_checksum);
  EXPECT_EQ(bad_checksum.error(),
            "read error: incorrect data check at line 1 column " + std::to_string(json.size()));

  const auto bad_header = load_atlas(corrupt_header);
  ASSERT_FALSE(bad_header);
  EXPECT_EQ(bad_header.error(), "read error: incorrect header check at line 1 column 0");
}

TEST(AtlasReader, CountsLinesAcrossManyInflateWindows) {
  std::string json = "{\"vornakSites\": [\n";
  constexpr int SITES = 5000;  // about 400 KiB of text
  for (int i = 0; i < SITES; ++i) {
    json += R"(  {"x": 0.123456789, "y": 0.987654321, "routeIds": ["kehjistan-north-desert"]},)";
    json += '\n';
  }
  json += "  {\"y\": 1, \"routeIds\": []}]}";
  const auto atlas = read(json);
  ASSERT_FALSE(atlas);
  EXPECT_EQ(atlas.error(), "missing field `x` at line " + std::to_string(SITES + 2) + " column 26");
}

TEST(AtlasReader, ReadsBothRecordFormsAndSkipsUnknownKeysAtEveryLevel) {
  const auto atlas = read(R"({
    "version": 4, "extra": {"x": [1, {"y": null}], "routes": "no"},
    "vornakSites": [
      {"routeIds": ["r", "q"], "name": {"deep": [[]]}, "y": 0.25, "x": 1},
      {"x": -2, "y": 3e-1, "routeIds": []}
    ],
    "routes": [
      {"clockwise": false, "region": "a", "waypointName": "b", "id": "r", "name": "이름",
       "aspectRatio": 2, "isLoop": false,
       "boundsInSanctuary": {"height": 4, "width": 3, "y": 2, "x": 1, "z": {}},
       "waypointPos": [0.5, 0.25],
       "routePoints": [{"id": "r-p1", "routeOrder": 1, "x": 0.5, "y": 0.75, "region": "a"}],
       "pathVertices": [[0, 1], {"y": 3, "x": 2}]},
      ["q", "n\u0041\n", 1.5, true, [0, 0, 1, 1], null, [], []],
      {"id": "p", "name": "n", "aspectRatio": 1, "isLoop": true, "waypointPos": null,
       "boundsInSanctuary": [0, 0, 1, 1], "routePoints": [], "pathVertices": []}
    ],
    "sanctuaryAspectRatio": 1.2234
  } )");
  ASSERT_TRUE(atlas) << atlas.error();

  ASSERT_EQ(atlas->vornakSites.size(), 2u);
  EXPECT_EQ(atlas->vornakSites[0].position, (Point{1.0f, 0.25f}));
  EXPECT_EQ(atlas->vornakSites[0].routeIds, (std::vector<std::string>{"r", "q"}));
  EXPECT_EQ(atlas->vornakSites[1].position, (Point{-2.0f, 0.3f}));
  EXPECT_TRUE(atlas->vornakSites[1].routeIds.empty());

  ASSERT_EQ(atlas->routes.size(), 3u);
  const Route& first = atlas->routes[0];
  EXPECT_EQ(first.id, "r");
  EXPECT_EQ(first.name, "이름");
  EXPECT_EQ(first.aspectRatio, 2.0f);
  EXPECT_FALSE(first.isLoop);
  EXPECT_EQ(first.boundsInSanctuary, (NormRect{1, 2, 3, 4}));
  EXPECT_EQ(first.waypointPos, (Point{0.5f, 0.25f}));
  EXPECT_EQ(first.routePoints, (std::vector<Point>{{0.5f, 0.75f}}));
  EXPECT_EQ(first.pathVertices, (std::vector<Point>{{0, 1}, {2, 3}}));

  const Route& from_array = atlas->routes[1];
  EXPECT_EQ(from_array.id, "q");
  EXPECT_EQ(from_array.name, "nA\n");
  EXPECT_EQ(from_array.aspectRatio, 1.5f);
  EXPECT_TRUE(from_array.isLoop);
  EXPECT_FALSE(from_array.waypointPos.has_value());

  EXPECT_FALSE(atlas->routes[2].waypointPos.has_value());  // null
  EXPECT_EQ(atlas->sanctuaryAspectRatio, 1.2234f);

  const auto compact = read(R"([[{"x":1,"y":2,"routeIds":[]}], [], 3])");
  ASSERT_TRUE(compact) << compact.error();
  EXPECT_EQ(compact->vornakSites.size(), 1u);
  EXPECT_TRUE(compact->routes.empty());
  EXPECT_EQ(compact->sanctuaryAspectRatio, 3.0f);
}

TEST(AtlasReader, WaypointMayBeMissingAndNumbersOutOfF32RangeBecomeInfinite) {
  const auto atlas = read(document(R"({"x":1e300,"y":-1e300,"routeIds":[]})", ROUTE_KEYS));
  ASSERT_TRUE(atlas) << atlas.error();
  EXPECT_FALSE(atlas->routes[0].waypointPos.has_value());
  EXPECT_EQ(atlas->vornakSites[0].position.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(atlas->vornakSites[0].position.y, -std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace zn
