#include "tabmap/query_grids.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/development_screens.hpp"

namespace zn {
namespace {

// A route area shown about three screen widths wide on a development screen is found through
// the margin crop within one zoom step of its size and two grid cells of its place (judged
// where the crop's origin falls in template cells); with the contrast inverted and either
// polarity, at the same place with a negative raw correlation.
TEST(MatchTemplateGridsOnScreens, FindsARouteShownThreeScreenWidthsWide) {
  const assetgen::Screen screen = assetgen::development_screen(assetgen::ScreenKind::tabmap, 55);
  const std::optional<assetgen::TemplateTruth> shown =
      test::shown_route(screen.truth, 2.5, 3.5, 0.0);
  ASSERT_TRUE(shown);
  const MatchCandidate truth = test::as_candidate(*shown);
  const TerrainTemplate& route = template_set().at(truth.template_index);
  const RgbaImage capture = test::to_rgba(screen.picture);
  const std::uint32_t w = capture.width, h = capture.height;
  const std::uint32_t x0 = w / 8, y0 = h / 5, crop_width = w - 2 * x0;
  const auto origin_x = [&](const MatchCandidate& m) {
    return (static_cast<float>(x0) / static_cast<float>(w) - m.x) *
           static_cast<float>(route.width) / m.scale;
  };
  const auto origin_y = [&](const MatchCandidate& m) {
    const float height = m.scale * (static_cast<float>(w) / static_cast<float>(h)) / route.aspect;
    return (static_cast<float>(y0) / static_cast<float>(h) - m.y) *
           static_cast<float>(route.height) / height;
  };
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(testing::Message() << "inverted " << inverted);
    const RgbaImage frame = inverted ? test::inverted(capture) : capture;
    const std::uint64_t widths[] = {route.width};
    const QueryGridMap grids =
        build_query_grid_map(crop(frame, x0, y0, crop_width, h - 2 * y0), w, widths, {});
    const CancelFlag cancel;
    const MarginGrids margin{grids, {x0, y0, crop_width, h - 2 * y0}, w, h};
    const MatchCandidate found =
        match_template_grids(truth.template_index, margin, {{}, POLARITY_EITHER, cancel});
    ASSERT_NE(found.kind, PlaneKind::none);
    EXPECT_EQ(found.template_index, truth.template_index);
    EXPECT_LT(std::fabs(std::log(found.scale / truth.scale)), std::log(1.12f));
    // One grid cell of the matching step, in template cells.
    const float grid_cell = found.scale / truth.scale;
    EXPECT_NEAR(origin_x(found), origin_x(truth), 2.0f * grid_cell);
    EXPECT_NEAR(origin_y(found), origin_y(truth), 2.0f * grid_cell);
    EXPECT_EQ(found.raw < 0, inverted);
  }
}

}  // namespace
}  // namespace zn
