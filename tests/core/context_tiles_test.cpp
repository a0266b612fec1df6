/*
 * Builds a grey PNG, cuts it into one tile per route template and compares each tile's cells with
 * the pixels they came from. Further cases cover an empty template set and pictures that are
 * damaged or too small, which end the process with a message.
 */
#include "core/context_tiles.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/png_fixture.hpp"

namespace zn {
namespace {

TerrainTemplate terrain(std::string name, std::size_t width, std::size_t height) {
  TerrainTemplate t;
  t.name = std::move(name);
  t.width = width;
  t.height = height;
  return t;
}

// A picture of the given size whose pixel i holds i modulo 256, so every row differs.
std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height) {
  // Widened before multiplying, so the product is not computed in 32 bits.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 256);
  return test::encode_png(pixels, width, height, PNG_FORMAT_GRAY);
}

TEST(ContextTiles, CutsStackedTilesInTemplateOrderSkippingTheOverview) {
  // Two route templates of 2 x 1 cells: tiles of 82 x 81, then 5 spare rows.
  const TemplateSet templates = {terrain("route-a", 2, 1), terrain(SANCTUARY_OVERVIEW, 9, 9),
                                 terrain("route-b", 2, 1)};
  const auto tiles = build_context_tiles(picture(82, 81 * 2 + 5), templates);
  // The result keeps one entry per template, with an empty one for the overview, so indices match
  // the template set.
  ASSERT_EQ(tiles.size(), 3u);
  ASSERT_TRUE(tiles[0]);
  EXPECT_FALSE(tiles[1]);
  ASSERT_TRUE(tiles[2]);

  for (const std::size_t index : {0u, 2u}) {
    const ContextTile& tile = *tiles[index];
    EXPECT_EQ(tile.width, 82u);
    EXPECT_EQ(tile.height, 81u);
    ASSERT_EQ(tile.values.size(), 82u * 81u);
    EXPECT_EQ(tile.weights, std::vector<float>(82 * 81, 1.0f));
    // The overview uses up no picture rows: the second tile starts at pixel 82 * 81 = 6642, whose
    // value is 6642 % 256 = 242.
    const std::size_t first_pixel = index == 0 ? 0 : 82 * 81;
    for (std::size_t i = 0; i < tile.values.size(); ++i) {
      ASSERT_EQ(tile.values[i], static_cast<float>((first_pixel + i) % 256)) << i;
    }
  }
  EXPECT_EQ(tiles[0]->values[255], 255.0f);  // grey levels are not scaled
}

TEST(ContextTiles, EmptyTemplateSetGivesNoTiles) {
  EXPECT_TRUE(build_context_tiles(picture(82, 1), {}).empty());
}

TEST(ContextTilesDeathTest, PictureThatDoesNotDecodeOrFitIsAnInternalError) {
  const TemplateSet one_route = {terrain("route-a", 2, 1)};
  auto broken = picture(82, 81);
  broken.resize(broken.size() / 2);
  EXPECT_DEATH(build_context_tiles(broken, one_route), "embedded minimap context");
  // One column too narrow, and in the next check one row too short, for a tile of 82 x 81.
  EXPECT_DEATH(build_context_tiles(picture(81, 81), one_route),
               "minimap context picture as wide as every route tile");
  EXPECT_DEATH(build_context_tiles(picture(82, 80), one_route),
               "minimap context picture tall enough for every route tile");
}

}  // namespace
}  // namespace zn
