#include "minimap/template_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zn {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// Rasters twice as wide as tall: a minimap of scale s is 2 s of the template's height.
TerrainTemplate area(NormRect bounds, std::vector<Point> path = {}, float aspect = 2.0f) {
  TerrainTemplate t;
  t.width = 200;
  t.height = 100;
  t.aspect = aspect;
  t.bounds = bounds;
  t.path_vertices = std::move(path);
  return t;
}

const std::vector<Point> SQUARE = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};

enum : std::uint64_t { WEST, EAST, LOOP, LONE, PATHLESS, FLAT };

// Values in binary fractions, so that the expected answers are exact.
const TemplateSet& fixture_set() {
  static const TemplateSet set{
      area({0.25f, 0.5f, 0.25f, 0.125f}),
      // Overlaps WEST's right half, twice its size.
      area({0.375f, 0.5625f, 0.5f, 0.25f}),
      area({0.0f, 0.0f, 0.5f, 0.25f}, SQUARE),
      area({0.5f, 0.0f, 0.5f, 0.25f}, {{0.5f, 0.5f}}),
      area({0.0f, 0.5f, 0.5f, 0.25f}),
      // Broken bounds: every mapped point is infinite or NaN.
      area({0.5f, 0.5f, 0.0f, 0.0f}, SQUARE),
  };
  return set;
}

MatchCandidate minimap_at(std::uint64_t t, float x, float y, float scale) {
  return {t, scale, x, y, 0.8f, 0.8f, PlaneKind::feature};
}

TEST(CandidateYScale, ScalesByTheRasterRatio) {
  EXPECT_EQ(candidate_y_scale(minimap_at(WEST, 0.5f, 0.5f, 0.25f), fixture_set()), 0.5f);
  TemplateSet route = {area({0, 0, 1, 1})};
  route[0].width = 240;
  route[0].height = 141;
  EXPECT_FLOAT_EQ(candidate_y_scale(minimap_at(0, 0.5f, 0.5f, 0.1f), route), 0.1f * 240 / 141);
}

TEST(IsNearReference, Cases) {
  // At (0.59375, 0.75) with scale 0.25 the candidate lies (0.375, 0.5) minimap widths, so
  // 0.625, from the reference point (0.5, 0.5) of WEST.
  const MatchCandidate candidate = minimap_at(WEST, 0.59375f, 0.75f, 0.25f);
  const MatchCandidate reference = minimap_at(WEST, 0.5f, 0.5f, 0.1f);
  const Point reference_on_map{0.375f, 0.5625f};
  const Point far_on_map{0.9f, 0.9f};
  struct Case {
    const char* what;
    std::optional<MatchCandidate> fix;
    std::optional<Point> hint;
    MatchCandidate candidate;
    float tolerance;
    bool near;
  };
  const Case cases[] = {
      {"fix, just past the distance", reference, {}, candidate, 0.62501f, true},
      {"fix, tolerance equal to the distance", reference, {}, candidate, 0.625f, false},
      {"fix, tolerance 0.35", reference, {}, candidate, 0.35f, false},
      {"hint mapped through the bounds", {}, reference_on_map, candidate, 0.62501f, true},
      {"hint, tolerance equal to the distance", {}, reference_on_map, candidate, 0.625f, false},
      {"fix wins over a far hint", reference, far_on_map, candidate, 0.62501f, true},
      {"neither fix nor hint", {}, {}, candidate, INF, false},
      {"scale 0 at the reference", reference, {}, minimap_at(WEST, 0.5f, 0.5f, 0.0f), INF, false},
      {"scale 0 away from it", reference, {}, minimap_at(WEST, 0.6f, 0.5f, 0.0f), INF, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_near_reference(c.fix, c.hint, c.candidate, c.tolerance, fixture_set()), c.near)
        << c.what;
  }
}

TEST(RebaseCandidate, SameAndOverlappingTemplates) {
  struct Case {
    const char* what;
    MatchCandidate candidate;
    std::uint64_t target;
    TemplateView view;
  };
  const Case cases[] = {
      {"into its own template",
       minimap_at(WEST, 0.3f, 0.7f, 0.25f),
       WEST,
       {0.3f, 0.7f, 0.25f, 0.5f}},
      // Whole map (0.4375, 0.59375): 0.0625 and 0.03125 into EAST's 0.5 x 0.25.
      {"into the overlapping one",
       minimap_at(WEST, 0.75f, 0.75f, 0.25f),
       EAST,
       {0.125f, 0.125f, 0.125f, 0.25f}},
      {"back again", minimap_at(EAST, 0.125f, 0.125f, 0.125f), WEST, {0.75f, 0.75f, 0.25f, 0.5f}},
      // Whole map (0.25, 0.5) lies left of and above EAST.
      {"outside the target",
       minimap_at(WEST, 0.0f, 0.0f, 0.25f),
       EAST,
       {-0.25f, -0.25f, 0.125f, 0.25f}},
  };
  for (const Case& c : cases) {
    const TemplateView v = rebase_candidate(c.candidate, c.target, fixture_set());
    EXPECT_EQ(v.x, c.view.x) << c.what;
    EXPECT_EQ(v.y, c.view.y) << c.what;
    EXPECT_EQ(v.extent_x, c.view.extent_x) << c.what;
    EXPECT_EQ(v.extent_y, c.view.extent_y) << c.what;
  }
}

TEST(DistanceToRoutePath, SquareAndDegeneratePaths) {
  struct Case {
    const char* what;
    std::uint64_t t;
    float px, py, sx, sy, distance;
  };
  const Case cases[] = {
      {"on a vertex", LOOP, 0.75f, 0.25f, 1, 1, 0},
      {"on the closing edge", LOOP, 0.25f, 0.5f, 1, 1, 0},
      {"centre to the edge midpoints", LOOP, 0.5f, 0.5f, 1, 1, 0.25f},
      {"outside, to an edge midpoint", LOOP, 0.5f, 0.0f, 1, 1, 0.25f},
      {"outside a corner", LOOP, 0.0f, 0.0f, 1, 1, std::sqrt(0.125f)},
      {"scaled x offset", LOOP, 1.0f, 0.5f, 0.5f, 0.25f, 0.5f},
      // From (0.5, 0.125) the square's top edge is 0.125 / 0.25 = 0.5 away in y.
      {"scaled y offset", LOOP, 0.5f, 0.125f, 0.5f, 0.25f, 0.5f},
      {"single vertex", LONE, 0.5f, 1.0f, 1, 2, 0.25f},
      {"no path", PATHLESS, 0.5f, 0.5f, 1, 1, INF},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(distance_to_route_path(c.t, c.px, c.py, c.sx, c.sy, fixture_set()), c.distance)
        << c.what;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(distance_to_route_path(LOOP, nan, 0.5f, 1, 1, fixture_set())));
}

TEST(CompareByPathDistance, SortsNearestPathFirst) {
  // Whole-map (0.125, 0.0625) is LOOP's (0.25, 0.25), a vertex; LONE's lone vertex lies at
  // (0.75, 0.125). FLAT's distance is NaN, ordered after the infinity of PATHLESS.
  const Point on_loop_vertex{0.125f, 0.0625f};
  std::vector<std::uint64_t> order = {FLAT, PATHLESS, LONE, LOOP};
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    return compare_by_path_distance(on_loop_vertex, a, b, fixture_set());
  });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{LOOP, LONE, PATHLESS, FLAT}));

  EXPECT_FALSE(compare_by_path_distance(on_loop_vertex, LOOP, LOOP, fixture_set()));
  EXPECT_FALSE(compare_by_path_distance(on_loop_vertex, FLAT, FLAT, fixture_set()));
  EXPECT_FALSE(compare_by_path_distance(on_loop_vertex, PATHLESS, PATHLESS, fixture_set()));
}

TEST(CompareByPathDistance, MeasuresBothAxesInWholeMapWidths) {
  // Two areas on the same bounds with aspect 2.5, not bounds width / height = 2, so that
  // y offsets count in widths: the point is NEAR's (0.5, 0.125), 0.125 below its top edge,
  // that is 0.125 x 0.5 / 2.5 = 0.025 map widths; SIDE's lone vertex lies 0.056 template
  // widths to the right, 0.028 map widths. In map heights NEAR's would be 0.03125.
  enum : std::uint64_t { NEAR, SIDE };
  const TemplateSet set = {area({0, 0, 0.5f, 0.25f}, SQUARE, 2.5f),
                           area({0, 0, 0.5f, 0.25f}, {{0.556f, 0.125f}}, 2.5f)};
  const Point point{0.25f, 0.03125f};
  EXPECT_TRUE(compare_by_path_distance(point, NEAR, SIDE, set));
  EXPECT_FALSE(compare_by_path_distance(point, SIDE, NEAR, set));
}

TEST(TemplateGeometryDeathTest, TemplateOutsideTheSet) {
  EXPECT_DEATH(rebase_candidate(minimap_at(WEST, 0.5f, 0.5f, 0.1f), 99, fixture_set()),
               "template index within the template set");
}

}  // namespace
}  // namespace zn
