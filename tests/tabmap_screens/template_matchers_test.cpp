#include "tabmap/template_matchers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/development_screens.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {
namespace {

float valid_cells(const Plane& plane) {
  return static_cast<float>(std::ranges::count_if(plane.weights, [](float w) { return w > 0; }));
}

// A route area shown half to one and a half screen widths wide, mostly on screen, is placed
// within one coarse cell (two cells of the feature query) at its true scale, among scales 8%
// either side; with the contrast inverted and either polarity, at the same place with a
// negative raw correlation.
TEST(MatchTemplateScalesOnScreens, PlacesTheShownRoute) {
  struct Case {
    int seed;
    bool inverted;
  };
  const Case cases[] = {{5, false},  {12, false}, {36, false}, {53, false},
                        {57, false}, {83, false}, {96, false}, {83, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", inverted " << c.inverted);
    const assetgen::Screen screen =
        assetgen::development_screen(assetgen::ScreenKind::tabmap, c.seed);
    const std::optional<assetgen::TemplateTruth> shown =
        test::shown_route(screen.truth, 0.5, 1.5, 0.75);
    ASSERT_TRUE(shown);
    const RgbaImage capture = test::to_rgba(screen.picture);
    const Plane query = build_feature_query(c.inverted ? test::inverted(capture) : capture);
    const MatchCandidate truth = test::as_candidate(*shown);
    const std::vector<float> scales = {truth.scale / 1.08f, truth.scale, truth.scale * 1.08f};
    const MatchCandidate found =
        match_template_scales(query, valid_cells(query), truth.template_index, scales,
                              PlaneKind::luminance, POLARITY_EITHER, {});
    ASSERT_EQ(found.kind, PlaneKind::luminance);
    EXPECT_EQ(found.template_index, truth.template_index);
    EXPECT_EQ(found.scale, truth.scale);
    EXPECT_LE(std::fabs(found.x - truth.x) * static_cast<float>(query.width), 2.0f);
    EXPECT_LE(std::fabs(found.y - truth.y) * static_cast<float>(query.height), 2.0f);
    EXPECT_EQ(found.raw < 0, c.inverted);
  }
}

}  // namespace
}  // namespace zn
