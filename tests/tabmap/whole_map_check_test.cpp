#include "tabmap/whole_map_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/context_tiles.hpp"
#include "core/template_set.hpp"
#include "support/tab_map_capture.hpp"
#include "support/template_choice.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {
namespace {

constexpr std::uint64_t SHOWN = 12;     // hawezar-marsh
constexpr std::uint64_t ELSEWHERE = 7;  // skovos-east, far from it

// The whole map's luminance as a context tile, its edge cells repeated into the border, so
// that a capture can show the world around any route.
ContextTile whole_map_tile() {
  const TerrainTemplate& whole = template_set()[test::overview_index()];
  ContextTile tile;
  tile.width = whole.width + 2 * CONTEXT_BORDER;
  tile.height = whole.height + 2 * CONTEXT_BORDER;
  tile.values.resize(tile.width * tile.height);
  tile.weights.assign(tile.values.size(), 1.0f);
  for (std::size_t y = 0; y < tile.height; ++y) {
    for (std::size_t x = 0; x < tile.width; ++x) {
      const std::size_t sx =
          std::clamp<std::size_t>(x, CONTEXT_BORDER, CONTEXT_BORDER + whole.width - 1);
      const std::size_t sy =
          std::clamp<std::size_t>(y, CONTEXT_BORDER, CONTEXT_BORDER + whole.height - 1);
      tile.values[y * tile.width + x] =
          255.0f * whole.luminance[(sy - CONTEXT_BORDER) * whole.width + (sx - CONTEXT_BORDER)];
    }
  }
  return tile;
}

struct WorldView {
  RgbaImage capture;
  MatchCandidate whole;  // where the capture shows the whole map
};

// The world seen so that the shown route is `scale` capture widths wide at (x, y).
WorldView world_around(float scale, float x, float y) {
  const TerrainTemplate& whole = template_set()[test::overview_index()];
  const TerrainTemplate& shown = template_set()[SHOWN];
  test::TabMapView view;
  view.width = 960;
  view.height = 540;
  const float whole_scale = scale / shown.bounds.width;
  view.pixels_per_cell = whole_scale * 960.0f / static_cast<float>(whole.width);
  const float route_height = tab_template_height(scale, 960.0f / 540.0f, shown);
  view.template_left = (x - shown.bounds.x * whole_scale) * 960.0f;
  view.template_top = (y - shown.bounds.y * route_height / shown.bounds.height) * 540.0f;
  WorldView out{test::draw_tab_map(whole, whole_map_tile(), view, 11), {}};
  out.whole = test::true_placement(whole, view);
  return out;
}

MatchCandidate answer(std::uint64_t t, float scale, float x, float y) {
  return {t, scale, x, y, 0.6f, 0.6f, PlaneKind::feature};
}

TEST(WholeMapCheck, TheImpliedViewPutsTheAnswersAreaWhereTheAnswerDoes) {
  const Plane query = build_feature_query(world_around(0.3f, 0.35f, 0.3f).capture);
  const TemplateSet& templates = template_set();
  const std::uint64_t whole = test::overview_index();
  const float aspect = static_cast<float>(query.width) / static_cast<float>(query.height);
  for (const MatchCandidate& a :
       {answer(SHOWN, 0.3f, 0.35f, 0.3f), answer(ELSEWHERE, 0.45f, -0.1f, 0.6f),
        answer(3, 0.2f, 0.9f, -0.05f)}) {
    const MatchCandidate v = implied_whole_map_placement(a, query, templates, whole);
    ASSERT_NE(v.kind, PlaneKind::none);
    EXPECT_EQ(v.template_index, whole);
    const NormRect& b = templates[a.template_index].bounds;
    const float whole_height = tab_template_height(v.scale, aspect, templates[whole]);
    const float route_height = tab_template_height(a.scale, aspect, templates[a.template_index]);
    EXPECT_NEAR(v.x + b.x * v.scale, a.x, 1e-5f);
    EXPECT_NEAR(v.scale * b.width, a.scale, 1e-5f);
    EXPECT_NEAR(v.y + b.y * whole_height, a.y, 1e-4f);
    EXPECT_NEAR(whole_height * b.height, route_height, 1e-3f * route_height);
  }
  EXPECT_EQ(
      implied_whole_map_placement(answer(SHOWN, 0.0f, 0.1f, 0.1f), query, templates, whole).kind,
      PlaneKind::none);
}

// A small answer where the capture shows its area agrees with the whole map; the same answer
// naming another route does not, however well that route's template happened to score.
TEST(WholeMapCheck, SmallAnswersAgreeOnlyWhereTheWorldDoes) {
  const WorldView world = world_around(0.3f, 0.35f, 0.3f);
  const Plane query = build_feature_query(world.capture);
  const TemplateSet& templates = template_set();
  const std::optional<float> right =
      whole_map_agreement(answer(SHOWN, 0.3f, 0.35f, 0.3f), query, templates);
  ASSERT_TRUE(right);
  EXPECT_GE(*right, WHOLE_MAP_MIN_AGREEMENT + 0.2f);
  // A cell or two off still agrees.
  const std::optional<float> nudged =
      whole_map_agreement(answer(SHOWN, 0.3f, 0.362f, 0.31f), query, templates);
  ASSERT_TRUE(nudged);
  EXPECT_GE(*nudged, WHOLE_MAP_MIN_AGREEMENT + 0.1f);
  for (const std::uint64_t other : {ELSEWHERE, std::uint64_t{3}, std::uint64_t{9}}) {
    const std::optional<float> wrong =
        whole_map_agreement(answer(other, 0.3f, 0.35f, 0.3f), query, templates);
    ASSERT_TRUE(wrong) << other;
    EXPECT_LT(*wrong, WHOLE_MAP_MIN_AGREEMENT) << other;
  }
  // The right route in the wrong place, or with its contrast inverted.
  EXPECT_LT(*whole_map_agreement(answer(SHOWN, 0.3f, 0.05f, 0.6f), query, templates),
            WHOLE_MAP_MIN_AGREEMENT);
  MatchCandidate inverted = answer(SHOWN, 0.3f, 0.35f, 0.3f);
  inverted.raw = -inverted.raw;
  EXPECT_LT(*whole_map_agreement(inverted, query, templates), WHOLE_MAP_MIN_AGREEMENT);
  // Wide answers are not checked this way; the whole map itself never is.
  EXPECT_FALSE(whole_map_agreement(answer(ELSEWHERE, WHOLE_MAP_CHECK_BELOW_SCALE, 0.1f, 0.1f),
                                   query, templates));
  const MatchCandidate& w = world.whole;
  EXPECT_FALSE(whole_map_agreement(
      {test::overview_index(), w.scale, w.x, w.y, 0.6f, 0.6f, PlaneKind::luminance}, query,
      templates));
  // A view that hangs almost entirely off the capture has nothing to agree with.
  EXPECT_EQ(whole_map_agreement(answer(SHOWN, 0.3f, 0.35f, 5.0f), query, templates), 0.0f);
}

TEST(WholeMapCheck, RefusedAnswersAndTheRulesThatSwitchItOff) {
  const Plane query = build_feature_query(world_around(0.3f, 0.35f, 0.3f).capture);
  const RankedMatch wrong{answer(ELSEWHERE, 0.3f, 0.35f, 0.3f), 0.1f};
  const RankedMatch right{answer(SHOWN, 0.3f, 0.35f, 0.3f), 0.1f};
  const RankedMatch wide{answer(ELSEWHERE, 0.8f, 0.1f, 0.1f), 0.1f};
  const std::vector<std::uint64_t> all = test::all_templates();
  const CancelFlag never;
  const TabSearchRequest checked{all, POLARITY_EITHER, never};
  EXPECT_FALSE(is_confirmed_answer(wrong, query, checked));
  EXPECT_TRUE(is_confirmed_answer(right, query, checked));
  EXPECT_TRUE(is_confirmed_answer(wide, query, checked));
  EXPECT_TRUE(is_confirmed_answer(RankedMatch{}, query, checked));
  const TabSearchRequest unchecked{all, POLARITY_EITHER, never, {.whole_map_check = false}};
  EXPECT_TRUE(is_confirmed_answer(wrong, query, unchecked));
  // The capture drawn from the whole map shows the route's terrain, not flat ground; five
  // widths of open sea in the south of skovos-east are flat wherever the capture shows them.
  EXPECT_GE(visible_deviation(right.best, query, template_set()), MIN_VISIBLE_DEVIATION);
  const RankedMatch sea{answer(ELSEWHERE, 5.0f, -0.25f, -3.98f), 0.1f};
  EXPECT_LT(visible_deviation(sea.best, query, template_set()), 1.0f);
  EXPECT_FALSE(is_confirmed_answer(sea, query, checked));
  EXPECT_FALSE(is_confirmed_answer(sea, query, unchecked));
  const TabSearchRequest flat_allowed{all, POLARITY_EITHER, never, {.near_flat_check = false}};
  EXPECT_TRUE(is_confirmed_answer(sea, query, flat_allowed));
}

// Only the template's cells inside the capture count: a template flat on its left half and
// rough on its right is flat where only its left half is shown.
TEST(WholeMapCheck, TheDeviationIsTakenOverTheVisibleCellsOnly) {
  TerrainTemplate half_flat;
  half_flat.name = "half-flat";
  half_flat.width = 20;
  half_flat.height = 10;
  half_flat.aspect = 2.0f;
  half_flat.luminance.resize(200);
  for (std::size_t j = 0; j < 10; ++j) {
    for (std::size_t i = 0; i < 20; ++i) {
      half_flat.luminance[j * 20 + i] = i < 10 ? 0.5f : ((i + j) % 2 == 0 ? 0.4f : 0.6f);
    }
  }
  const TemplateSet templates{half_flat};
  Plane query;
  query.width = 200;
  query.height = 100;  // the template's own aspect: its height fraction equals its scale
  struct Case {
    float scale, x, y;
    float low, high;  // grey levels
  };
  for (const Case& c : {Case{1.0f, 0.0f, 0.0f, 17.0f, 19.0f},   // all of it: half at 25.5
                        Case{2.0f, 0.0f, 0.0f, 0.0f, 0.01f},    // its left half fills the query
                        Case{1.0f, 0.5f, 0.0f, 0.0f, 0.01f},    // its right half off screen
                        Case{1.0f, -0.5f, 0.0f, 25.4f, 25.6f},  // its left half off screen
                        Case{1.0f, 0.0f, 1.5f, 0.0f, 0.0f}}) {  // nothing on screen
    const float d = visible_deviation({0, c.scale, c.x, c.y, 0.5f, 0.5f, PlaneKind::luminance},
                                      query, templates);
    EXPECT_GE(d, c.low) << c.scale << " " << c.x << " " << c.y;
    EXPECT_LE(d, c.high) << c.scale << " " << c.x << " " << c.y;
  }
}

}  // namespace
}  // namespace zn
