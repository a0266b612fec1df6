// The data carried by the program, read through the process-wide values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/atlas.hpp"
#include "core/context_tiles.hpp"
#include "core/embedded_assets.hpp"
#include "core/png_decode.hpp"
#include "core/template_set.hpp"

namespace zn {
namespace {

const std::vector<std::string> ROUTE_IDS = {"kehjistan-north-desert",
                                            "nahantu-kurast",
                                            "nahantu-samuk",
                                            "scosglen-marowen",
                                            "scosglen-forest",
                                            "skovos-west",
                                            "skovos-east",
                                            "dry-steppes-jirandai",
                                            "fractured-peaks-ne",
                                            "fractured-peaks-nw",
                                            "hawezar-wejinani",
                                            "hawezar-marsh",
                                            "kehjistan-geakul",
                                            "kehjistan-coast",
                                            "dry-steppes-north",
                                            "dry-steppes-fields-of-hatred",
                                            "kehjistan-fields-of-hatred"};

TEST(EmbeddedDataDecoding, AtlasHasTheRoutesInTableOrderAndTheSites) {
  const auto atlas = load_atlas();
  ASSERT_TRUE(atlas) << atlas.error();
  std::vector<std::string> ids;
  std::vector<std::string> without_waypoint;
  for (const Route& route : atlas->routes) {
    ids.push_back(route.id);
    if (!route.waypointPos) without_waypoint.push_back(route.id);
    EXPECT_EQ(route.aspectRatio, 1.70803f) << route.id;
    EXPECT_TRUE(route.isLoop) << route.id;
  }
  EXPECT_EQ(ids, ROUTE_IDS);
  EXPECT_EQ(without_waypoint, (std::vector<std::string>{"nahantu-kurast", "nahantu-samuk",
                                                        "scosglen-marowen", "scosglen-forest"}));
  EXPECT_EQ(atlas->routes[0].name, "케지스탄 · 북부 사막 보르낙 순환로");
  EXPECT_EQ(atlas->sanctuaryAspectRatio, 1.2234f);

  std::size_t on_routes[3] = {};
  for (const VornakSite& site : atlas->vornakSites) {
    ASSERT_LT(site.routeIds.size(), 3u);
    ++on_routes[site.routeIds.size()];
  }
  EXPECT_EQ(atlas->vornakSites.size(), 756u);
  EXPECT_EQ(on_routes[0], 396u);
  EXPECT_EQ(on_routes[1], 356u);
  EXPECT_EQ(on_routes[2], 4u);
}

TEST(EmbeddedDataDecoding, TemplateSetHasTheOverviewThenTheRoutesWithTheirAtlasBounds) {
  const TemplateSet& set = template_set();
  ASSERT_EQ(set.size(), 18u);
  const TerrainTemplate& overview = set[0];
  EXPECT_EQ(overview.name, "sanctuary-overview");
  EXPECT_EQ(overview.width, 320u);
  EXPECT_EQ(overview.height, 262u);
  EXPECT_EQ(overview.aspect, 1.2234f);
  EXPECT_EQ(overview.bounds, (NormRect{0, 0, 1, 1}));
  EXPECT_EQ(overview.world_width, 1.0f);
  EXPECT_TRUE(overview.region.empty());
  EXPECT_TRUE(overview.waypoint_name.empty());
  EXPECT_TRUE(overview.path_vertices.empty());

  const auto atlas = load_atlas();
  ASSERT_TRUE(atlas) << atlas.error();
  for (std::size_t i = 1; i < set.size(); ++i) {
    const TerrainTemplate& route = set[i];
    SCOPED_TRACE(route.name);
    EXPECT_EQ(route.name, atlas->routes[i - 1].id);
    EXPECT_EQ(route.width, 240u);
    EXPECT_EQ(route.height, 141u);
    EXPECT_EQ(route.aspect, 1.70803f);
    EXPECT_EQ(route.feature.size(), 240u * 141u);
    EXPECT_EQ(route.luminance.size(), 240u * 141u);
    EXPECT_EQ(route.bounds, atlas->routes[i - 1].boundsInSanctuary);
    EXPECT_EQ(route.world_width, route.bounds.width);
    EXPECT_FALSE(route.region.empty());
    EXPECT_FALSE(route.waypoint_name.empty());
    EXPECT_EQ(route.path_vertices, atlas->routes[i - 1].pathVertices);
  }
  EXPECT_EQ(set[12].waypoint_name, "라카트 성채의 폐허: 내부 안뜰 순간이동진");
  EXPECT_EQ(set[8].region, "메마른 평원");
}

TEST(EmbeddedDataDecoding, ContextTilesAreTheStackedPictureAndHoldTheTemplateLuminance) {
  const auto picture = decode_png_grey(embedded_asset("minimap_context.png"));
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 320u);
  ASSERT_EQ(picture->height, 3757u);
  EXPECT_EQ(context_tile(0), nullptr);
  EXPECT_EQ(context_tile(18), nullptr);

  const std::size_t tile_cells = 320 * 221;
  const ContextTile* first = context_tile(1);
  const ContextTile* last = context_tile(17);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  const auto& pixels = picture->pixels;
  EXPECT_EQ(first->values, std::vector<float>(pixels.begin(), pixels.begin() + tile_cells));
  EXPECT_EQ(last->values, std::vector<float>(pixels.end() - tile_cells, pixels.end()));

  const TemplateSet& set = template_set();
  for (std::size_t index = 1; index < set.size(); ++index) {
    const ContextTile* tile = context_tile(index);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->weights, std::vector<float>(tile_cells, 1.0f));
    const TerrainTemplate& terrain = set[index];
    std::size_t mismatches = 0;
    for (std::size_t y = 0; y < terrain.height; ++y) {
      for (std::size_t x = 0; x < terrain.width; ++x) {
        const float inner = tile->values[(y + CONTEXT_BORDER) * tile->width + x + CONTEXT_BORDER];
        const float luminance = std::round(terrain.luminance[y * terrain.width + x] * 255.0f);
        mismatches += inner != luminance;
      }
    }
    EXPECT_EQ(mismatches, 0u) << terrain.name;
  }
}

}  // namespace
}  // namespace zn
