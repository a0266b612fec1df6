/*
 * Draws one route on a synthetic map and runs the two worker searches on it in the order a
 * registration needs them. The region search gives one coarse candidate per requested template,
 * the ranking picks the best, and the refinement moves that one onto the true placement. A
 * cancelled request must make both return nothing.
 */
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
  // A 640 pixel screen has 142 query columns of about 4.5 pixels, so the left edge lies near pixel
  // 68 and the top edge at 31.5.
  view.template_left = 15.0f * 640.0f / 142.0f;  // query cell 15
  view.template_top = 7.0f * 4.5f;
  const Plane query = build_feature_query(test::draw_tab_map(route, *context_tile(ROUTE), view));
  const MatchCandidate truth = test::true_placement(route, view);
  // The region search runs on the coarse plane; here the feature query serves as both.
  PlacementQueries queries;
  queries.coarse = query;
  queries.coarse_valid_cells = static_cast<float>(valid_cell_count(query));
  const CancelFlag cancel;
  // The shown route is neither first nor last, so the check that answers keep the request's order
  // means something.
  const std::uint64_t templates[] = {7, ROUTE, 12, 15};
  const TabSearchRequest request{templates, POLARITY_EITHER, cancel};
  // The middle scale is the true one; its neighbours give the search wrong sizes to turn down.
  const float scales[] = {0.7f, 0.8f, 0.9f};
  std::vector<MatchCandidate> found = search_region_pool(queries, request, scales);
  ASSERT_EQ(found.size(), std::size(templates));
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].template_index, templates[i]);
  const RankedMatch ranked = pick_best_and_runner_up(query, {}, found);
  ASSERT_EQ(ranked.best.template_index, ROUTE);
  EXPECT_GT(ranked.best.score - ranked.runner_up, 0.1f);

  const std::vector<MatchCandidate> refined =
      refine_pool(query, request, {&ranked.best, 1}, REFINE_RADIUS);
  ASSERT_EQ(refined.size(), 1u);
  EXPECT_LT(std::fabs(refined[0].scale / truth.scale - 1.0f), 0.02f);
  // Multiplied by the query's size, so the tolerance is one query cell.
  EXPECT_NEAR(refined[0].x * query.width, truth.x * query.width, 1.0f);
  EXPECT_NEAR(refined[0].y * query.height, truth.y * query.height, 1.0f);
  // Refining may keep the coarse placement but must not return a worse one.
  EXPECT_GE(refined[0].score, ranked.best.score);

  CancelFlag cancelled;
  cancelled.cancel();
  const TabSearchRequest given_up{templates, POLARITY_EITHER, cancelled};
  EXPECT_TRUE(search_region_pool(queries, given_up, scales).empty());
  EXPECT_TRUE(refine_pool(query, given_up, refined, FALLBACK_RADIUS).empty());
}

}  // namespace
}  // namespace zn
