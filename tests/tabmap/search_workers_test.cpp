#include "tabmap/search_workers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/tab_map_capture.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {
namespace {

constexpr std::size_t ROUTE = 3;

// The region search tells the shown route from others, and its refinement moves the coarse
// placement onto the true one.
TEST(SearchWorkers, RegionSearchFindsAndRefinesTheShownRoute) {
  const TerrainTemplate& route = template_set().at(ROUTE);
  test::TabMapView view;
  view.pixels_per_cell = 0.8f * static_cast<float>(view.width) / route.width;
  view.template_left = 15.0f * 640.0f / 142.0f;  // query cell 15
  view.template_top = 7.0f * 4.5f;
  const Plane query = build_feature_query(test::draw_tab_map(route, *context_tile(ROUTE), view));
  const MatchCandidate truth = test::true_placement(route, view);
  const auto valid = static_cast<float>(
      std::ranges::count_if(query.weights, [](float w) { return w > 0; }));
  const CancelFlag cancel;
  const SearchEnvironment environment{query, valid, POLARITY_EITHER, cancel};

  const std::uint64_t templates[] = {7, ROUTE, 12, 15};
  const float scales[] = {0.7f, 0.8f, 0.9f};
  std::vector<MatchCandidate> found = search_region_worker(environment, templates, scales);
  ASSERT_EQ(found.size(), std::size(templates));
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].template_index, templates[i]);
  const RankedMatch ranked = pick_best_and_runner_up(query, {}, found);
  ASSERT_EQ(ranked.best.template_index, ROUTE);
  EXPECT_GT(ranked.best.score - ranked.runner_up, 0.1f);

  const std::vector<MatchCandidate> refined = refine_region_worker(environment, {&ranked.best, 1});
  ASSERT_EQ(refined.size(), 1u);
  EXPECT_LT(std::fabs(refined[0].scale / truth.scale - 1.0f), 0.02f);
  EXPECT_NEAR(refined[0].x * query.width, truth.x * query.width, 1.0f);
  EXPECT_NEAR(refined[0].y * query.height, truth.y * query.height, 1.0f);
  EXPECT_GE(refined[0].score, ranked.best.score);

  CancelFlag cancelled;
  cancelled.cancel();
  const SearchEnvironment given_up{query, valid, POLARITY_EITHER, cancelled};
  EXPECT_TRUE(search_region_worker(given_up, templates, scales).empty());
  EXPECT_TRUE(refine_fallback_worker(given_up, refined).empty());
}

}  // namespace
}  // namespace zn
