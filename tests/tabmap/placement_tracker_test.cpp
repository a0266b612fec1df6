#include "tabmap/placement_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/tab_map_capture.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {
namespace {

constexpr std::size_t ROUTE = 8;
constexpr std::uint32_t W = 1920, H = 1080;
constexpr float QUERY_COLUMNS = 142, QUERY_ROWS = 80;  // build_feature_query of 1920 x 1080

struct Shown {
  RgbaImage capture;
  MatchCandidate truth;
};

Shown show(float scale, float x, float y) {
  const TerrainTemplate& route = template_set().at(ROUTE);
  test::TabMapView view{W, H, x * W, y * H, scale * W / route.width, false};
  Shown shown{test::draw_tab_map(route, *context_tile(ROUTE), view),
              test::true_placement(route, view)};
  shown.truth.template_index = ROUTE;
  shown.truth.kind = PlaneKind::luminance;
  return shown;
}

// The map panned by (+41, -23) pixels and zoomed in one notch about the screen's centre is
// followed within the first pass of zoom steps; the answer is then remembered for this
// picture for a quarter of a second.
TEST(TrackTabMapPlacement, FollowsPanAndZoomAndRemembersTheAnswer) {
  const Shown before = show(1.2f, -0.15f, -0.2f);
  const MatchCandidate settled = track_tab_map_placement(before.capture, before.truth, 1);
  ASSERT_NE(settled.kind, PlaneKind::none);

  const float zoom = std::exp2(1.0f / 8.0f);
  const Shown after =
      show(zoom * before.truth.scale, zoom * (before.truth.x - 0.5f) + 0.5f + 41.0f / W,
           zoom * (before.truth.y - 0.5f) + 0.5f - 23.0f / H);
  const MatchCandidate found = track_tab_map_placement(after.capture, settled, 1);
  ASSERT_EQ(found.kind, PlaneKind::luminance);
  EXPECT_EQ(found.template_index, ROUTE);
  // The second pass is only searched below this score.
  EXPECT_GE(found.score, 0.65f);
  EXPECT_LT(std::fabs(found.scale / after.truth.scale - 1.0f), 0.01f);
  EXPECT_LT(std::fabs(found.x - after.truth.x) * QUERY_COLUMNS, 0.5f);
  EXPECT_LT(std::fabs(found.y - after.truth.y) * QUERY_ROWS, 0.5f);

  const auto now = std::chrono::steady_clock::now();
  const std::optional<MatchCandidate> cached =
      cached_tab_map_placement(after.capture, found, 1, now);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->x, found.x);
  EXPECT_EQ(cached->score, found.score);
  EXPECT_FALSE(cached_tab_map_placement(after.capture, found, 1, now + TRACKER_CACHE_LIFETIME));
  EXPECT_FALSE(cached_tab_map_placement(after.capture, settled, 1, now));
  EXPECT_FALSE(cached_tab_map_placement(after.capture, found, -1, now));
  RgbaImage touched = after.capture;
  touched.pixels[(std::size_t{H / 96} * W + W / 160) * 4] ^= 1;  // the first sample
  EXPECT_FALSE(cached_tab_map_placement(touched, found, 1, now));
  const MatchCandidate again = track_tab_map_placement(after.capture, found, 1);
  EXPECT_EQ(again.x, found.x);
  EXPECT_EQ(again.y, found.y);
  EXPECT_EQ(again.scale, found.scale);
}

TEST(TrackTabMapPlacement, FlatOrEmptyPictureGivesNothing) {
  const Shown shown = show(1.2f, -0.15f, -0.2f);
  const RgbaImage grey{W, H, std::vector<std::uint8_t>(std::size_t{W} * H * 4, 128)};
  EXPECT_EQ(track_tab_map_placement(grey, shown.truth, 1).kind, PlaneKind::none);
  EXPECT_EQ(track_tab_map_placement(RgbaImage{}, shown.truth, 1).kind, PlaneKind::none);
}

// Zoom steps below the pass's lowest are not searched; a searched step only replaces a
// better answer when it scores at least as well.
TEST(TryTabMapScaleStep, KeepsTheBetterOfBestAndTheStep) {
  const Shown shown = show(1.2f, -0.15f, -0.2f);
  const float zoom = std::exp2(-2.0f / 8.0f);
  const Shown zoomed = show(zoom * shown.truth.scale, zoom * (shown.truth.x - 0.5f) + 0.5f,
                            zoom * (shown.truth.y - 0.5f) + 0.5f);
  const Plane query = build_feature_query(zoomed.capture);
  MatchCandidate weak = shown.truth;
  weak.score = 0.1f;
  MatchCandidate strong = weak;
  strong.score = 2.0f;
  EXPECT_EQ(try_tab_map_scale_step(weak, shown.truth, query, 1, 5, -2).score, weak.score);
  const MatchCandidate stepped = try_tab_map_scale_step(weak, shown.truth, query, 1, 0, -2);
  EXPECT_GT(stepped.score, 0.5f);
  EXPECT_LT(std::fabs(stepped.scale / zoomed.truth.scale - 1.0f), 0.01f);
  EXPECT_EQ(try_tab_map_scale_step(strong, shown.truth, query, 1, 0, -2).score, strong.score);
}

}  // namespace
}  // namespace zn
