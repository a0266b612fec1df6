/*
 * Tests the search by correlation, from its list of scales to complete placements on drawn
 * captures. The first tests cover the rules in isolation: which scales belong to the region stage,
 * how many leaders are refined, and how a coarse and a fine run are merged. The last two draw a
 * route on a screen and run the whole search, the first with POPCNT switched off so that the
 * descriptor stage cannot answer first. Templates come from the shared template set and are named
 * by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/context_tiles.hpp"
#include "core/template_set.hpp"
#include "platform/cpu.hpp"
#include "support/tab_map_capture.hpp"
#include "support/template_choice.hpp"
#include "tabmap/exhaustive_stage.hpp"
#include "tabmap/register_tab_map.hpp"
#include "tabmap/search_scales.hpp"

namespace zn {
namespace {

constexpr std::uint32_t SCREEN_W = 960;
constexpr std::uint32_t SCREEN_H = 540;
constexpr std::uint64_t ROUTE = 9;

MatchCandidate scored(std::uint64_t t, float score, float runner = 0) {
  MatchCandidate c;
  c.template_index = t;
  c.score = score;
  c.raw = runner;
  c.kind = PlaneKind::feature;
  return c;
}

TEST(SearchScales, ListsAndBand) {
  const std::span<const float> coarse = search_scales(false);
  const std::span<const float> fine = search_scales(true);
  ASSERT_EQ(coarse.size(), 15u);
  ASSERT_EQ(fine.size(), 29u);
  EXPECT_EQ(coarse.front(), 0.38f);
  EXPECT_EQ(coarse.back(), 2.6f);
  // The fine list starts with the coarse one, unchanged and in order, so results for the first 15
  // scales carry over by position.
  for (std::size_t k = 0; k < 15; ++k) EXPECT_EQ(fine[k], coarse[k]);
  // The 14 added scales are the geometric means of neighbouring coarse ones. Neighbours differ by
  // a factor of about 1.147, so the first is 0.38 x sqrt(1.147) = 0.4070.
  EXPECT_NEAR(fine[15], 0.4070f, 1e-4f);
  EXPECT_NEAR(fine[28], 2.4274f, 1e-4f);

  // The band's edges lie between neighbouring fine scales: the lower one between 0.6146 and
  // 0.6583, the upper one between 1.5009 and 1.6076.
  EXPECT_TRUE(is_in_region_band(0.658277869f));
  EXPECT_FALSE(is_in_region_band(fine[18]));  // 0.6146
  EXPECT_TRUE(is_in_region_band(1.50088596f));
  EXPECT_FALSE(is_in_region_band(fine[25]));  // 1.6076

  // Scales are chosen by the band first and multiplied by the width factor afterwards, which is
  // 0.9 for 16:9: 0.6583 x 0.9 = 0.5925.
  const std::vector<float> band = band_scales(fine, true, scale_width_factor(16.0f / 9.0f));
  ASSERT_EQ(band.size(), 13u);
  EXPECT_NEAR(band.front(), 0.5925f, 1e-4f);
  // The fine list is not sorted, since the in-between scales follow the coarse ones, so the
  // largest value is not at the back.
  EXPECT_NEAR(*std::max_element(band.begin(), band.end()), 1.3508f, 1e-4f);
  // Asking for the scales outside the band gives the remaining 29 - 13 = 16.
  EXPECT_EQ(band_scales(fine, false, 1.0f).size(), 16u);
  EXPECT_EQ(scale_width_factor(4.0f / 3.0f), 1.0f);
}

TEST(ExhaustiveStage, LeaderCount) {
  struct Case {
    std::vector<float> scores;
    std::size_t leaders;
  };
  // Leaders are the bests within about 0.03 of the top score, and at least two: 0.67 counts
  // against 0.70, 0.66 does not. A single best still gives 2, so the count can exceed the length
  // of the list.
  const Case cases[] = {
      {{0.70f, 0.69f, 0.68f, 0.60f}, 3},
      {{0.70f, 0.69f, 0.68f, 0.67f}, 4},
      {{0.70f, 0.69f, 0.66f, 0.65f}, 2},
      {{0.70f}, 2},
  };
  for (const Case& c : cases) {
    std::vector<MatchCandidate> bests;
    for (const float s : c.scores) bests.push_back(scored(bests.size(), s));
    EXPECT_EQ(leader_refine_count(bests), c.leaders) << c.scores.size() << " " << c.scores.back();
  }
}

TEST(ExhaustiveStage, CombiningTheRuns) {
  struct Case {
    RankedMatch coarse, fine;
    std::uint64_t winner;
    float runner_up;
  };
  // The higher score wins and a tie goes to the coarse run. The loser's best becomes a rival only
  // if it names another template: 0.56 raises the runner-up in the first case, but in the second
  // it is the same template and the winner's own 0.5 stays.
  const Case cases[] = {
      {{scored(3, 0.58f), 0.5f}, {scored(5, 0.56f), 0.4f}, 3, 0.56f},
      {{scored(3, 0.58f), 0.5f}, {scored(3, 0.56f), 0.4f}, 3, 0.5f},
      {{scored(3, 0.65f), 0.62f}, {scored(5, 0.65f), 0.1f}, 3, 0.65f},
      {{scored(3, 0.5f), 0.2f}, {scored(5, 0.7f), 0.1f}, 5, 0.5f},
      {{}, {scored(5, 0.7f), 0.1f}, 5, 0.1f},
      {{scored(3, 0.5f), 0.2f}, {}, 3, 0.2f},
  };
  for (const Case& c : cases) {
    const RankedMatch m = combine_exhaustive_runs(c.coarse, c.fine);
    EXPECT_EQ(m.best.template_index, c.winner);
    EXPECT_EQ(m.runner_up, c.runner_up);
  }
}

TEST(ExhaustiveStage, RouteCandidatesHandedOver) {
  const std::uint64_t overview = test::overview_index();
  // Any index other than the overview's will do, because the test only needs one that counts as a
  // route.
  const std::uint64_t route = overview == 0 ? 1 : 0;
  std::vector<MatchCandidate> target{scored(route, 0.1f)};
  const MatchCandidate none{};
  extend_route_candidates(
      target, std::vector{scored(overview, 0.9f), scored(route, 0.5f), none, scored(route, 0.4f)});
  // Of the four offered, only the route with 0.5 is added: the overview and the empty candidate
  // are dropped, and so is the second, weaker entry for the same route.
  ASSERT_EQ(target.size(), 2u);
  EXPECT_EQ(target[1].score, 0.5f);
  extend_route_candidates(target, std::vector{scored(overview, 0.9f)});
  EXPECT_EQ(target.size(), 2u);
}

struct Placed {
  RgbaImage screen;
  MatchCandidate truth;
};

Placed route_at(std::uint64_t t, float scale, std::uint32_t seed) {
  const TerrainTemplate& terrain = template_set()[t];
  test::TabMapView view;
  view.width = SCREEN_W;
  view.height = SCREEN_H;
  // Makes the drawn template scale x 960 pixels wide, whatever its number of cells, so scale means
  // the same as in a match candidate.
  view.pixels_per_cell = scale * static_cast<float>(SCREEN_W) / static_cast<float>(terrain.width);
  // Shifts the template right by a tenth of the free width: at scale 0.6 that is 0.1 x 960 x 0.4 =
  // 38.4 pixels, or x = 0.04.
  view.template_left = 0.1f * static_cast<float>(SCREEN_W) * (1.0f - scale);
  view.template_top = 0;
  return {test::draw_tab_map(terrain, *context_tile(t), view, seed),
          test::true_placement(terrain, view)};
}

TEST(FindTabPlacement, CorrelationStagesFindTheRoute) {
  platform::SystemOverrides overrides;
  // Without POPCNT no query descriptor is built, so an answer has to come from the correlation
  // stages.
  overrides.popcnt = false;
  const platform::ScopedSystemOverrides scoped(overrides);
  const std::vector<std::uint64_t> allowed = test::all_templates();
  // The exhaustive stage hands its route candidates to the caller; the region stage does not.
  struct Case {
    float scale;
    std::optional<bool> exhaustive_entered;  // either stage may take a scale-1 route
  };
  // At 16:9 the region stage's scales start at 0.5925. A route at 0.6 is within its reach, one at
  // 0.42 is not and needs the exhaustive stage.
  for (const auto [scale, exhaustive_entered] :
       {Case{1.0f, std::nullopt}, Case{0.6f, false}, Case{0.42f, true}}) {
    const Placed p = route_at(ROUTE, scale, 7);
    const PlacementAnswer answer =
        find_tab_placement(p.screen, {allowed, POLARITY_AS_IS, CancelFlag{}});
    const RankedMatch& m = answer.ranked;
    ASSERT_NE(m.best.kind, PlaneKind::none) << scale;
    EXPECT_TRUE(is_accepted(m)) << scale;
    EXPECT_EQ(m.best.template_index, ROUTE) << scale;
    EXPECT_NEAR(m.best.x, p.truth.x, 0.01f) << scale;
    EXPECT_NEAR(m.best.scale, p.truth.scale, 0.01f) << scale;
    if (exhaustive_entered) {
      EXPECT_EQ(!answer.route_candidates.empty(), *exhaustive_entered) << scale;
    }
  }
}

// A cancelled search must return nothing at all. A search without the true template may still name
// a best, but its score or its lead has to be too low to be accepted.
TEST(FindTabPlacement, NoResultOrNoWrongPlacement) {
  const Placed p = route_at(ROUTE, 0.6f, 11);
  const CancelFlag cancelled;
  cancelled.cancel();
  const std::vector<std::uint64_t> all = test::all_templates();
  const PlacementAnswer given_up = find_tab_placement(p.screen, {all, POLARITY_AS_IS, cancelled});
  EXPECT_EQ(given_up.ranked.best.kind, PlaneKind::none);
  EXPECT_TRUE(given_up.route_candidates.empty());

  const std::vector<std::uint64_t> others = test::all_templates_but(ROUTE);
  const RankedMatch m = find_tab_placement(p.screen, {others, POLARITY_AS_IS, CancelFlag{}}).ranked;
  EXPECT_FALSE(is_accepted(m)) << template_set()[m.best.template_index].name;
}

}  // namespace
}  // namespace zn
