#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "minimap/tab_map_matching.hpp"

namespace zn {
namespace {

constexpr std::size_t kPatch = 16;

// A context whose level-0 plane is noise, with 100 cells per template unit from (0, 0).
TabMapContext noise_context(std::uint32_t seed) {
  TabMapContext context;
  Plane& plane = context.planes[0];
  plane.width = 120;
  plane.height = 90;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(20, 220);
  for (std::size_t i = 0; i < plane.width * plane.height; ++i) plane.values.push_back(value(rng));
  plane.weights.assign(plane.values.size(), 1.0f);
  context.template_index = 4;
  context.cells_per_unit_x = 100;
  context.cells_per_unit_y = 100;
  return context;
}

Plane cut(const Plane& plane, std::size_t x, std::size_t y) {
  Plane patch;
  patch.width = patch.height = kPatch;
  for (std::size_t r = 0; r < kPatch; ++r) {
    for (std::size_t c = 0; c < kPatch; ++c)
      patch.values.push_back(plane.values[(y + r) * plane.width + x + c]);
  }
  patch.weights.assign(patch.values.size(), 1.0f);
  return patch;
}

void paste(Plane& plane, const Plane& patch, std::size_t x, std::size_t y) {
  for (std::size_t r = 0; r < kPatch; ++r) {
    for (std::size_t c = 0; c < kPatch; ++c)
      plane.values[(y + r) * plane.width + x + c] = patch.values[r * kPatch + c];
  }
}

// The patch's top-left cell of a result, back from its centre in template units.
std::pair<long, long> top_left(const MatchCandidate& c) {
  return {std::lround(c.x * 100 - kPatch / 2.0f), std::lround(c.y * 100 - kPatch / 2.0f)};
}

// Whole-plane searches step by 2 cells, searches near an expected point by 1; both report
// the centre and width in template units, as the context's template, kind luminance.
TEST(SearchTabMapPatch, FindsThePatchWithAndWithoutExpectedPoint) {
  const TabMapContext context = noise_context(3);
  {
    const MatchCandidate found =
        search_tab_map_patch(context, cut(context.planes[0], 40, 30), {}, {});
    ASSERT_EQ(found.kind, PlaneKind::luminance);
    EXPECT_EQ(top_left(found), std::make_pair(40L, 30L));
    EXPECT_EQ(found.template_index, 4u);
    EXPECT_FLOAT_EQ(found.scale, 0.16f);
    EXPECT_FLOAT_EQ(found.score, 1.0f);
  }
  {
    const ExpectedPoint near{(43 + 8) / 100.0f, (29 + 8) / 100.0f, 3};
    const MatchCandidate found =
        search_tab_map_patch(context, cut(context.planes[0], 41, 31), near, {});
    ASSERT_EQ(found.kind, PlaneKind::luminance);
    EXPECT_EQ(top_left(found), std::make_pair(41L, 31L));
  }
  {
    // Four cells from the expected place is outside a margin of 3.
    const ExpectedPoint far{(45 + 8) / 100.0f, (31 + 8) / 100.0f, 3};
    const MatchCandidate found =
        search_tab_map_patch(context, cut(context.planes[0], 41, 31), far, {});
    ASSERT_EQ(found.kind, PlaneKind::luminance);
    EXPECT_NE(top_left(found), std::make_pair(41L, 31L));
    EXPECT_LT(found.score, 0.9f);
  }
}

// The square around an excluded corner is never reported: the best place outside it is. Two
// equal copies left and right, or above and below, of the excluded square: the later band
// (right, bottom) wins.
TEST(SearchTabMapPatch, ExcludedSquare) {
  TabMapContext context = noise_context(7);
  const Plane patch = cut(context.planes[0], 50, 40);
  const ExcludedSquare excluded{50, 40};
  const long q = 6;  // ceil(0.375 x 16)
  // The whole plane, and 40 cells either way of the excluded place.
  for (const std::optional<ExpectedPoint> expected :
       {std::optional<ExpectedPoint>(), std::optional<ExpectedPoint>({0.58f, 0.48f, 40})}) {
    const MatchCandidate found = search_tab_map_patch(context, patch, expected, excluded);
    ASSERT_EQ(found.kind, PlaneKind::luminance);
    const auto [x, y] = top_left(found);
    EXPECT_TRUE(std::abs(x - 50) >= q || std::abs(y - 40) >= q) << x << ", " << y;
  }

  Plane& plane = context.planes[0];
  paste(plane, patch, 20, 40);
  paste(plane, patch, 80, 40);
  EXPECT_EQ(top_left(search_tab_map_patch(context, patch, {}, excluded)), std::make_pair(80L, 40L));
  TabMapContext vertical = noise_context(7);
  // The top and bottom bands start at column 45, so they step over odd columns.
  paste(vertical.planes[0], patch, 51, 10);
  paste(vertical.planes[0], patch, 51, 70);
  EXPECT_EQ(top_left(search_tab_map_patch(vertical, patch, {}, excluded)),
            std::make_pair(51L, 70L));
}

// Expected points far off the plane, infinite or NaN find nothing or search at cell 0; they
// never wrap round to the other side.
TEST(SearchTabMapPatch, ExpectedPointOffThePlane) {
  const TabMapContext context = noise_context(11);
  const Plane patch = cut(context.planes[0], 0, 0);
  const float inf = std::numeric_limits<float>::infinity();
  for (float x : {1e30f, -1e30f, inf, -inf}) {
    EXPECT_EQ(search_tab_map_patch(context, patch, ExpectedPoint{x, x, 1000}, {}).kind,
              PlaneKind::none)
        << x;
    EXPECT_EQ(search_tab_map_patch(context, patch, ExpectedPoint{x, 0.5f, 1000},
                                   ExcludedSquare{std::numeric_limits<std::int32_t>::max(), 0})
                  .kind,
              PlaneKind::none)
        << x;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const MatchCandidate at_zero =
      search_tab_map_patch(context, patch, ExpectedPoint{nan, nan, 0}, {});
  ASSERT_EQ(at_zero.kind, PlaneKind::luminance);
  EXPECT_EQ(top_left(at_zero), std::make_pair(0L, 0L));
}

}  // namespace
}  // namespace zn
