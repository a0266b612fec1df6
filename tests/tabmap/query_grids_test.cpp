#include "tabmap/query_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/local_mean.hpp"
#include "support/tab_map_capture.hpp"

namespace zn {
namespace {

constexpr std::size_t ROUTE = 5;

RgbaImage filled(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                 std::uint8_t b) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r, image.pixels[i + 1] = g, image.pixels[i + 2] = b;
  }
  return image;
}

TEST(BuildQueryGrids, ZoomStepsOfAWideFrame) {
  RgbaImage crop = filled(1920, 40, 90, 90, 90);
  for (std::size_t i = 0; i < crop.pixels.size(); i += 4) {
    const auto v = static_cast<std::uint8_t>(60 + (i / 4 * 2654435761u >> 24) % 80);
    crop.pixels[i] = crop.pixels[i + 1] = crop.pixels[i + 2] = v;
  }
  const std::vector<QueryGrid> grids = build_query_grids(crop, 2560, 240, {});
  const std::size_t columns[] = {100, 89, 80, 71, 64, 57, 51, 45, 40, 36, 32, 29, 26, 23, 20};
  const std::uint64_t radii[] = {10, 8, 8, 7, 6, 5, 5, 4, 4, 3, 3, 2, 2, 2, 2};
  ASSERT_EQ(grids.size(), std::size(columns));
  for (std::size_t k = 0; k < grids.size(); ++k) {
    EXPECT_EQ(grids[k].grid.width, columns[k]) << "step " << k;
    EXPECT_EQ(grids[k].high_passed.width, columns[k]) << "step " << k;
    EXPECT_EQ(grids[k].radius, radii[k]) << "step " << k;
  }
  CancelFlag cancel;
  cancel.cancel();
  EXPECT_TRUE(build_query_grids(crop, 2560, 240, cancel).empty());
}

// A crop covered by saturated colour has no valid cells: the map still holds an entry for
// the width, and every template then finds nothing in it.
TEST(BuildQueryGrids, MaskedCropGivesAnEmptyEntryAndNoMatch) {
  const RgbaImage crop = filled(480, 270, 230, 30, 20);
  const std::uint64_t widths[] = {240, 240};
  const QueryGridMap map = build_query_grid_map(crop, 640, widths, {});
  ASSERT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.at(240).empty());
  const CancelFlag cancel;
  const MarginGrids margin{map, {80, 45, 480, 270}, 640, 360};
  EXPECT_EQ(match_template_grids(ROUTE, margin, {{}, POLARITY_EITHER, cancel}).kind,
            PlaneKind::none);
}

// A route area shown three screen widths wide is found within one zoom step of its size and
// at one of the stride-2 lattice points around its place (three grid cells), judged where the
// crop's origin falls in template cells.
TEST(MatchTemplateGrids, FindsARouteShownThreeScreenWidthsWide) {
  struct Case {
    std::size_t route;
    float left, top;  // pixels
  };
  const Case cases[] = {{1, -700, -300}, {8, -1000, -300}, {12, -700, -300}};
  constexpr std::uint32_t X0 = 80, Y0 = 45, WC = 480, HC = 270;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "route " << c.route);
    const TerrainTemplate& route = template_set().at(c.route);
    test::TabMapView view;
    view.pixels_per_cell = 3.0f * static_cast<float>(view.width) / route.width;
    view.template_left = c.left;
    view.template_top = c.top;
    const RgbaImage frame = test::draw_tab_map(route, *context_tile(c.route), view);
    const std::uint64_t widths[] = {route.width};
    const QueryGridMap map =
        build_query_grid_map(crop(frame, X0, Y0, WC, HC), frame.width, widths, {});
    const CancelFlag cancel;
    const MarginGrids margin{map, {X0, Y0, WC, HC}, frame.width, frame.height};
    const MatchCandidate found =
        match_template_grids(c.route, margin, {{}, POLARITY_EITHER, cancel});
    ASSERT_NE(found.kind, PlaneKind::none);
    EXPECT_EQ(found.template_index, c.route);
    const MatchCandidate truth = test::true_placement(route, view);
    EXPECT_LT(std::fabs(std::log(found.scale / truth.scale)), std::log(1.12f));
    const auto origin_x = [&](const MatchCandidate& m) {
      return (static_cast<float>(X0) / frame.width - m.x) * route.width / m.scale;
    };
    const auto origin_y = [&](const MatchCandidate& m) {
      const float height =
          m.scale * (static_cast<float>(frame.width) / frame.height) / std::max(route.aspect, 0.1f);
      return (static_cast<float>(Y0) / frame.height - m.y) * route.height / height;
    };
    // One grid cell of the matching step, in template cells.
    const float grid_cell = found.scale / truth.scale;
    EXPECT_NEAR(origin_x(found), origin_x(truth), 3.0f * grid_cell);
    EXPECT_NEAR(origin_y(found), origin_y(truth), 3.0f * grid_cell);
    EXPECT_GT(found.score, 0.5f);
  }
}

// The feature search and the context-tile search each find an exact copy of what they look
// for (both score 1) at different places: the tile's place wins the tie; a tile copy with
// one cell changed loses to the feature search.
TEST(MatchTemplateGrids, ContextTileWinsAnEqualScore) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> grey(50.0f, 200.0f);
  const auto noise = [&](std::size_t width, std::size_t height) {
    Plane p{std::vector<float>(width * height), std::vector<float>(width * height, 1.0f), width,
            height};
    for (float& v : p.values) v = grey(rng);
    return p;
  };
  const auto paste = [](Plane& into, const Plane& patch, std::size_t x, std::size_t y) {
    for (std::size_t r = 0; r < patch.height; ++r) {
      for (std::size_t c = 0; c < patch.width; ++c) {
        into.values[(y + r) * into.width + x + c] = patch.values[r * patch.width + c];
      }
    }
  };
  TerrainTemplate terrain;
  terrain.width = 40;
  terrain.height = 30;
  terrain.aspect = 40.0f / 30.0f;
  QueryGrid step;
  step.grid = noise(12, 8);
  step.radius = 2;
  step.high_passed = remove_local_mean(step.grid, 2);
  const QueryGridMap grids{{terrain.width, {step}}};
  auto feature = std::make_shared<Plane>(noise(terrain.width, terrain.height));
  paste(*feature, step.high_passed, 10, 6);
  const HighPassedFeature high_passed_feature = [&](std::size_t) { return feature; };
  ContextTile tile = noise(terrain.width + 2 * CONTEXT_BORDER, terrain.height + 2 * CONTEXT_BORDER);
  paste(tile, step.grid, CONTEXT_BORDER + 20, CONTEXT_BORDER + 14);

  const CancelFlag cancel;
  const MarginGrids margin{grids, {80, 45, 480, 270}, 640, 360};
  const TabSearchRequest request{{}, POLARITY_EITHER, cancel};
  // scale = 480 x 40 / (12 x 640); x = 80 / 640 - scale x column / 40, y likewise.
  const float scale = 2.5f;
  const float height = scale * (640.0f / 360.0f) / terrain.aspect;
  const MatchCandidate tie =
      match_template_grids(terrain, ROUTE, &tile, high_passed_feature, margin, request);
  EXPECT_EQ(tie.kind, PlaneKind::luminance);
  EXPECT_EQ(tie.score, 1.0f);
  EXPECT_FLOAT_EQ(tie.scale, scale);
  EXPECT_FLOAT_EQ(tie.x, 0.125f - scale * 20.0f / 40.0f);
  EXPECT_FLOAT_EQ(tie.y, 0.125f - height * 14.0f / 30.0f);

  tile.values[(CONTEXT_BORDER + 14) * tile.width + CONTEXT_BORDER + 20] += 30.0f;
  const MatchCandidate feature_wins =
      match_template_grids(terrain, ROUTE, &tile, high_passed_feature, margin, request);
  EXPECT_EQ(feature_wins.kind, PlaneKind::feature);
  EXPECT_EQ(feature_wins.score, 1.0f);
  EXPECT_FLOAT_EQ(feature_wins.x, 0.125f - scale * 10.0f / 40.0f);
  EXPECT_FLOAT_EQ(feature_wins.y, 0.125f - height * 6.0f / 30.0f);

  // A NaN aspect counts as the smallest one, 0.1, rather than spreading into y.
  terrain.aspect = std::nanf("");
  const MatchCandidate no_aspect =
      match_template_grids(terrain, ROUTE, &tile, high_passed_feature, margin, request);
  EXPECT_FLOAT_EQ(no_aspect.y, 0.125f - scale * (640.0f / 360.0f) / 0.1f * 6.0f / 30.0f);
}

}  // namespace
}  // namespace zn
