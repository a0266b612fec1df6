/*
 * Checks how judge_registration grades an answered placement against the part of the map a screen
 * truly shows. The helpers build a known truth and two overlapping areas, derive the placement
 * that fits exactly, and each case then disturbs it by a known shift or scale. Further tests cover
 * answers that are not accepted, screens with no map rectangle, and the generator's own truth.
 * Positions are fractions of the screen's width or height, while errors are percentages of its
 * width.
 */
#include "tabmap_eval/placement_check.hpp"

#include <gtest/gtest.h>

#include "assetgen/screen.hpp"

namespace zn::eval {
namespace {

constexpr std::uint32_t W = 1920;
constexpr std::uint32_t H = 1080;
constexpr double MAP_ASPECT = 1.2234;  // the whole map's width to height

// Bounds are fractions of the map, so their ratio is multiplied by the map's aspect to get the
// template's own: 0.08 by 0.07 gives 0.08 * 1.2234 / 0.07 = 1.398.
TerrainTemplate area(NormRect bounds) {
  TerrainTemplate t;
  t.bounds = bounds;
  t.aspect = static_cast<float>(double{bounds.width} * MAP_ASPECT / double{bounds.height});
  return t;
}

// A capture spanning this much of the map, its height following from the map's aspect.
MapRect view(double x, double y, double width) { return {x, y, width, width * MAP_ASPECT * H / W}; }

// Expresses the template in units of the view. Area 0 in a view at x 0.41 and 0.06 wide gets scale
// 0.08 / 0.06 = 1.333 and x = (0.40 - 0.41) / 0.06 = -0.167, so it starts left of the screen.
MatchCandidate placement_for(std::uint64_t index, const TerrainTemplate& t, const MapRect& v) {
  MatchCandidate c;
  c.template_index = index;
  c.scale = static_cast<float>(double{t.bounds.width} / v.width);
  c.x = static_cast<float>((double{t.bounds.x} - v.x) / v.width);
  c.y = static_cast<float>((double{t.bounds.y} - v.y) / v.height);
  c.score = 0.6f;
  c.kind = PlaneKind::luminance;
  return c;
}

const TemplateSet& two_areas() {
  static const TemplateSet& set =
      *new TemplateSet{area({0.40f, 0.30f, 0.08f, 0.07f}), area({0.43f, 0.34f, 0.05f, 0.04f})};
  return set;
}

// The name becomes part of the gtest name, which may hold only letters, digits and underscores.
struct Case {
  const char* name;
  std::uint64_t answered;
  double shift_x;  // screen widths
  double shift_y;  // screen widths
  double scale_factor;
  Outcome outcome;
  double error_pct;
};

class PlacementCheck : public testing::TestWithParam<Case> {};

TEST_P(PlacementCheck, JudgesWhereTheAnsweredAreaIsDrawn) {
  const Case& c = GetParam();
  const MapRect truth = view(0.41, 0.31, 0.06);
  MatchCandidate found = placement_for(c.answered, two_areas()[c.answered], truth);
  found.x += static_cast<float>(c.shift_x);
  // y counts in screen heights, so a shift in screen widths is converted first: 0.011 * 1920 /
  // 1080 = 0.0196. Otherwise equal shifts in x and y would not give equal errors.
  found.y += static_cast<float>(c.shift_y * W / H);
  found.scale *= static_cast<float>(c.scale_factor);

  // Score 0.6 against a runner-up of 0.1 is accepted, so the outcome depends on the placement
  // alone.
  const Verdict v = judge_registration({found, 0.1f}, two_areas(), {W, H, truth, std::nullopt});
  EXPECT_TRUE(v.accepted);
  EXPECT_EQ(v.outcome, c.outcome);
  ASSERT_TRUE(v.error);
  // With scale factor 1 / 1.01 and area 0, the far screen corner lies 1.360 screen widths from the
  // template's top-left corner and moves by 0.99 % of that, which gives 1.3464 %.
  EXPECT_NEAR(v.error->error_pct, c.error_pct, 2e-3);
  EXPECT_NEAR(v.error->scale_error_pct, 100 * (c.scale_factor - 1), 1e-3);
}

// Area 0 covers the whole screen, area 1 its lower right part.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementCheck,
    testing::Values(Case{"exact", 0, 0, 0, 1, Outcome::right, 0},
                    Case{"left_0_9", 0, -0.009, 0, 1, Outcome::right, 0.9},
                    Case{"right_1_1", 0, 0.011, 0, 1, Outcome::near_miss, 1.1},
                    Case{"down_1_1", 0, 0, 0.011, 1, Outcome::near_miss, 1.1},
                    // 0.8 % both ways is 1.13 % away.
                    Case{"diagonal_0_8", 0, 0.008, 0.008, 1, Outcome::near_miss, 1.1314},
                    Case{"right_5_1", 0, 0.051, 0, 1, Outcome::wrong_place, 5.1},
                    // 1 % larger with its top-left corner off screen: the screen's far corner
                    // is 1.35 % off.
                    Case{"larger_1", 0, 0, 0, 1 / 1.01, Outcome::near_miss, 1.3464},
                    Case{"other_area_same_place", 1, 0, 0, 1, Outcome::right, 0},
                    // Area 1 is seen from (1/3, 0.73) to the far corner: 1 % larger, it is
                    // right where area 0 was not.
                    Case{"other_area_larger_1", 1, 0, 0, 1 / 1.01, Outcome::right, 0.6774}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(PlacementCheck, AnAnswerNotAcceptedIsNoneOnAMap) {
  const MapRect truth = view(0.41, 0.31, 0.06);
  const Verdict nothing = judge_registration({}, two_areas(), {W, H, truth, std::nullopt});
  EXPECT_FALSE(nothing.accepted);
  EXPECT_EQ(nothing.outcome, Outcome::none);
  EXPECT_FALSE(nothing.error);
  // A lead of 0.01 is too small to be accepted, so even an exact placement ends as none, yet its
  // error is still measured.
  const MatchCandidate exact = placement_for(0, two_areas()[0], truth);
  const Verdict close_race =
      judge_registration({exact, 0.59f}, two_areas(), {W, H, truth, std::nullopt});
  EXPECT_EQ(close_race.outcome, Outcome::none);
  ASSERT_TRUE(close_race.error);
  EXPECT_NEAR(close_race.error->error_pct, 0, 1e-4);
}

// Without a map rectangle no placement can be right: an accepted answer is a wrong place, a
// rejected one is right, and there is no error to measure.
TEST(PlacementCheck, ADungeonIsRightOnlyWhenNothingIsAccepted) {
  const MatchCandidate strong = placement_for(0, two_areas()[0], view(0.41, 0.31, 0.06));
  const Verdict accepted =
      judge_registration({strong, 0.1f}, two_areas(), {W, H, std::nullopt, std::nullopt});
  const Verdict close_race =
      judge_registration({strong, 0.59f}, two_areas(), {W, H, std::nullopt, std::nullopt});
  EXPECT_EQ(accepted.outcome, Outcome::wrong_place);
  EXPECT_EQ(close_race.outcome, Outcome::right);
  EXPECT_FALSE(accepted.error);
}

// The generator's truth for every template on a screen, taken as the answer, is exact: the
// template indices, bounds and aspects agree with the embedded set.
TEST(PlacementCheck, TheGeneratorsTemplateTruthIsExact) {
  const assetgen::Screen screen = assetgen::development_screen(assetgen::ScreenKind::tabmap, 3);
  const auto w = static_cast<std::uint32_t>(screen.truth.width);
  const auto h = static_cast<std::uint32_t>(screen.truth.height);
  const auto& r = *screen.truth.map_rect;
  const TabMapTruth truth{w, h, MapRect{r.x, r.y, r.width, r.height}, std::nullopt};
  // Keeps the loop below from passing with nothing to check.
  ASSERT_GE(screen.truth.templates.size(), 2u);
  for (const assetgen::TemplateTruth& t : screen.truth.templates) {
    const MatchCandidate c{static_cast<std::uint64_t>(t.index),
                           static_cast<float>(t.scale),
                           static_cast<float>(t.x),
                           static_cast<float>(t.y),
                           0.6f,
                           0.6f,
                           PlaneKind::luminance};
    const Verdict v = judge_registration({c, 0}, template_set(), truth);
    EXPECT_EQ(v.outcome, Outcome::right) << t.index;
    ASSERT_TRUE(v.error) << t.index;
    EXPECT_LT(v.error->error_pct, 0.01) << t.index;
  }
}

}  // namespace
}  // namespace zn::eval
