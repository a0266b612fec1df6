#include "tabmap_eval/placement_check.hpp"

#include <gtest/gtest.h>

#include "assetgen/screen.hpp"

namespace zn::eval {
namespace {

constexpr std::uint32_t W = 1920;
constexpr std::uint32_t H = 1080;
constexpr double MAP_ASPECT = 1.2234;  // the whole map's width to height

TerrainTemplate area(NormRect bounds) {
  TerrainTemplate t;
  t.bounds = bounds;
  t.aspect = static_cast<float>(double{bounds.width} * MAP_ASPECT / double{bounds.height});
  return t;
}

// A capture spanning this much of the map, its height following from the map's aspect.
MapRect view(double x, double y, double width) {
  return {x, y, width, width * MAP_ASPECT * H / W};
}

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

struct Case {
  const char* name;
  std::uint64_t answered;
  double shift_x;      // screen widths
  double shift_y;      // screen widths
  double scale_factor;
  bool correct;
};

class PlacementCheck : public testing::TestWithParam<Case> {};

TEST_P(PlacementCheck, JudgesTheImpliedRectangle) {
  const Case& c = GetParam();
  const MapRect truth = view(0.41, 0.31, 0.06);
  MatchCandidate found = placement_for(c.answered, two_areas()[c.answered], truth);
  found.x += static_cast<float>(c.shift_x);
  found.y += static_cast<float>(c.shift_y * W / H);
  found.scale *= static_cast<float>(c.scale_factor);

  const Verdict v = judge_registration({found, 0.1f}, two_areas(), {W, H, truth});
  EXPECT_TRUE(v.accepted);
  EXPECT_EQ(v.correct, c.correct);
  ASSERT_TRUE(v.error);
  const double expected_pct = 100 * std::max(std::fabs(c.shift_x), std::fabs(c.shift_y));
  if (c.scale_factor == 1) {
    EXPECT_NEAR(v.error->error_pct, expected_pct, 1e-3);
  }
  EXPECT_NEAR(v.error->scale_error_pct, 100 * (c.scale_factor - 1), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementCheck,
    testing::Values(Case{"exact", 0, 0, 0, 1, true}, Case{"left_0_9", 0, -0.009, 0, 1, true},
                    Case{"right_1_1", 0, 0.011, 0, 1, false}, Case{"up_0_9", 0, 0, -0.009, 1, true},
                    Case{"down_1_1", 0, 0, 0.011, 1, false},
                    // 1.1 % wider with the left edge in place: the right edge is 1.1 % off.
                    Case{"scale_1_1", 0, 0, 0, 1 / 1.011, false},
                    Case{"other_template_same_place", 1, 0, 0, 1, true},
                    Case{"other_template_1_1_off", 1, 0.011, 0, 1, false}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(PlacementCheck, WithoutAPlacementNothingIsCorrectOnAMap) {
  const Verdict v = judge_registration({}, two_areas(), {W, H, view(0.41, 0.31, 0.06)});
  EXPECT_FALSE(v.accepted);
  EXPECT_FALSE(v.correct);
  EXPECT_FALSE(v.error);
}

TEST(PlacementCheck, ADungeonIsCorrectOnlyWhenNothingIsAccepted) {
  const MatchCandidate strong = placement_for(0, two_areas()[0], view(0.41, 0.31, 0.06));
  const Verdict accepted = judge_registration({strong, 0.1f}, two_areas(), {W, H, std::nullopt});
  const Verdict close_race = judge_registration({strong, 0.59f}, two_areas(), {W, H, std::nullopt});
  EXPECT_TRUE(accepted.accepted);
  EXPECT_FALSE(accepted.correct);
  EXPECT_FALSE(close_race.accepted);
  EXPECT_TRUE(close_race.correct);
  EXPECT_FALSE(accepted.error);
}

// The generator's truth for every template on a screen, taken as the answer, is exact: the
// template indices, bounds and aspects agree with the embedded set.
TEST(PlacementCheck, TheGeneratorsTemplateTruthIsExact) {
  const assetgen::Screen screen = assetgen::development_screen(assetgen::ScreenKind::tabmap, 3);
  const auto w = static_cast<std::uint32_t>(screen.truth.width);
  const auto h = static_cast<std::uint32_t>(screen.truth.height);
  const auto& r = *screen.truth.map_rect;
  const TabMapTruth truth{w, h, MapRect{r.x, r.y, r.width, r.height}};
  ASSERT_GE(screen.truth.templates.size(), 2u);
  for (const assetgen::TemplateTruth& t : screen.truth.templates) {
    const MatchCandidate c{static_cast<std::uint64_t>(t.index), static_cast<float>(t.scale),
                           static_cast<float>(t.x), static_cast<float>(t.y), 0.6f, 0.6f,
                           PlaneKind::luminance};
    const Verdict v = judge_registration({c, 0}, template_set(), truth);
    ASSERT_TRUE(v.error) << t.index;
    EXPECT_LT(v.error->error_pct, 0.01) << t.index;
  }
}

}  // namespace
}  // namespace zn::eval
