/*
 * Checks the tools that explain why a screen was not answered rightly: the classification of a
 * miss, the test whether a true placement lies within the searched scales, and the score measured
 * at the true placement. The first two work on plain numbers, the last on a generated screen
 * turned into a feature query.
 */
#include "tabmap_eval/true_placement.hpp"

#include <gtest/gtest.h>

#include "assetgen/screen.hpp"
#include "support/development_screens.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn::eval {
namespace {

struct MissCase {
  const char* name;
  MissInputs in;
  MissKind kind;
};

class MissKinds : public testing::TestWithParam<MissCase> {};

TEST_P(MissKinds, ExplainAScreenThatWasNotRight) {
  EXPECT_EQ(classify_miss(GetParam().in), GetParam().kind);
}

// The order of the checks matters: out of range wins even over a near miss with a strong true
// score. After that, a true score below the answer's (0.5 against 0.55) or too weak to be accepted
// (0.41) is a signal miss, and one that should have won (0.6 against 0.55, or 0.42 with no answer)
// is a search miss.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissKinds,
    testing::Values(
        MissCase{"right", {Outcome::right, true, 0.3f, 0.5f}, MissKind::none},
        MissCase{
            "out_of_range_first", {Outcome::near_miss, false, 0.9f, 0.5f}, MissKind::out_of_range},
        MissCase{"near_miss", {Outcome::near_miss, true, 0.9f, 0.5f}, MissKind::near_miss},
        MissCase{"weak_truth", {Outcome::none, true, 0.41f, std::nullopt}, MissKind::signal},
        MissCase{
            "no_truth_peak", {Outcome::none, true, std::nullopt, std::nullopt}, MissKind::signal},
        MissCase{
            "wrong_place_outscores", {Outcome::wrong_place, true, 0.5f, 0.55f}, MissKind::signal},
        MissCase{"truth_not_found", {Outcome::wrong_place, true, 0.6f, 0.55f}, MissKind::search},
        MissCase{"strong_truth_unanswered",
                 {Outcome::none, true, 0.42f, std::nullopt},
                 MissKind::search}),
    [](const testing::TestParamInfo<MissCase>& p) { return std::string(p.param.name); });

TEST(TruePlacement, SearchRangeFollowsTheCoarseScalesAndTheMarginPass) {
  const TemplateSet& templates = template_set();
  // 16 : 9 shrinks the smallest scale 0.38 to 0.342; 4 : 3 keeps it.
  EXPECT_FALSE(in_search_range(templates, {3, 0.34, 0, 0}, 1920, 1080));
  EXPECT_TRUE(in_search_range(templates, {3, 0.343, 0, 0}, 1920, 1080));
  // 1280 x 1024 is narrower than 4 : 3, so the limit stays 0.38 and refuses a scale that 16 : 9
  // would allow.
  EXPECT_FALSE(in_search_range(templates, {3, 0.375, 0, 0}, 1280, 1024));
  // Routes up to the margin pass's last zoom step after its sweep, the overview to 2.6 x 0.9.
  EXPECT_TRUE(in_search_range(templates, {3, 9.4, 0, 0}, 1920, 1080));
  EXPECT_FALSE(in_search_range(templates, {3, 9.6, 0, 0}, 1920, 1080));
  // The limit is 2.6 * 0.9 = 2.34, between the two scales tried.
  EXPECT_TRUE(in_search_range(templates, {0, 2.33, 0, 0}, 1920, 1080));
  EXPECT_FALSE(in_search_range(templates, {0, 2.35, 0, 0}, 1920, 1080));
}

// The truth of a development screen scores more where it lies than a fifth of the screen to the
// left.
TEST(TruePlacement, TheTrueScoreIsMeasuredAtTheTruth) {
  const assetgen::Screen screen = assetgen::development_screen(assetgen::ScreenKind::tabmap, 1);
  const Plane query = build_feature_query(test::to_rgba(screen.picture));
  // The result is dereferenced unchecked, so the screen's subject must be among its listed
  // templates.
  const assetgen::TemplateTruth& t = *std::find_if(
      screen.truth.templates.begin(), screen.truth.templates.end(),
      [&](const assetgen::TemplateTruth& e) { return e.index == screen.truth.subject; });
  const TemplatePlacement truth{static_cast<std::uint64_t>(t.index), t.scale, t.x, t.y};
  const auto at_truth = true_placement_score(query, truth);
  const auto aside =
      true_placement_score(query, {truth.index, truth.scale, truth.x - 0.2, truth.y});
  ASSERT_TRUE(at_truth);
  ASSERT_TRUE(aside);
  EXPECT_GT(*at_truth, *aside + 0.1f);
}

}  // namespace
}  // namespace zn::eval
