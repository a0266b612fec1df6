#include "tabmap/template_matchers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/tab_map_capture.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {
namespace {

constexpr std::size_t ROUTE = 3;

float valid_cells(const Plane& plane) {
  return static_cast<float>(std::ranges::count_if(plane.weights, [](float w) { return w > 0; }));
}

// Route areas shown from half to one and a half screen widths are placed at the right cell;
// inverted contrast under polarity 0 gives the same placement with a negative raw correlation.
// Large patches are searched every second cell, and the fine terrain decorrelates within a cell, so
// the shown places lie on that lattice.
TEST(MatchTemplateScales, FindsTheShownRouteAndItsPlacement) {
  const TemplateSet& templates = template_set();
  const TerrainTemplate& route = templates.at(ROUTE);
  struct Case {
    float screen_widths;
    int left, top;  // query cells of the 142 x 80 query
    bool inverted;
  };
  const Case cases[] = {
      {0.5f, 40, 20, false}, {1.0f, -8, -5, false}, {1.5f, -71, -21, false}, {1.0f, -8, -5, true}};
  for (const Case& c : cases) {
    test::TabMapView view;
    view.pixels_per_cell = c.screen_widths * static_cast<float>(view.width) / route.width;
    view.template_left = static_cast<float>(c.left) * 640.0f / 142.0f;
    view.template_top = static_cast<float>(c.top) * 4.5f;
    view.inverted = c.inverted;
    const Plane query = build_feature_query(test::draw_tab_map(route, *context_tile(ROUTE), view));
    const MatchCandidate truth = test::true_placement(route, view);
    const std::vector<float> scales = {truth.scale / 1.08f, truth.scale, truth.scale * 1.08f};
    const MatchCandidate found = match_template_scales(query, valid_cells(query), ROUTE, scales,
                                                       PlaneKind::luminance, POLARITY_EITHER, {});
    SCOPED_TRACE(testing::Message()
                 << c.screen_widths << " screen widths, inverted " << c.inverted);
    ASSERT_EQ(found.kind, PlaneKind::luminance);
    EXPECT_EQ(found.template_index, ROUTE);
    EXPECT_EQ(found.scale, truth.scale);
    EXPECT_NEAR(found.x * query.width, c.left, 0.01f);
    EXPECT_NEAR(found.y * query.height, c.top, 0.01f);
    EXPECT_EQ(found.raw < 0, c.inverted);
    EXPECT_GT(found.score, 0.35f);
  }
}

TEST(MatchTemplateScales, SkipsTooSmallScalesAndStopsWhenCancelled) {
  const TerrainTemplate route = [] {
    TerrainTemplate t = template_set().at(ROUTE);
    t.aspect = 1.0f;
    return t;
  }();
  Plane query;
  query.width = 100;
  query.height = 60;
  query.values.assign(6000, 0.0f);
  query.weights.assign(6000, 1.0f);
  for (std::size_t i = 0; i < query.values.size(); ++i) query.values[i] = float((i * 37) % 11);
  // t = 7 cells, then h = 5 cells: neither is correlated.
  const float too_small[] = {0.07f, 0.054f};
  EXPECT_EQ(
      match_template_scales(query, 6000, route, ROUTE, too_small, PlaneKind::feature, 1, {}).kind,
      PlaneKind::none);
  const float usable[] = {0.3f};
  EXPECT_NE(
      match_template_scales(query, 6000, route, ROUTE, usable, PlaneKind::feature, 0, {}).kind,
      PlaneKind::none);
  CancelFlag cancel;
  cancel.cancel();
  EXPECT_EQ(
      match_template_scales(query, 6000, route, ROUTE, usable, PlaneKind::feature, 0, cancel).kind,
      PlaneKind::none);
}

}  // namespace
}  // namespace zn
