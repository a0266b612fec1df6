#include "tabmap_eval/rule_experiments.hpp"

#include <gtest/gtest.h>

namespace zn::eval {
namespace {

TEST(RuleExperiments, ParsesTheTwoExperiments) {
  const auto half = parse_rule_experiment("half-cell");
  ASSERT_TRUE(half);
  EXPECT_TRUE(half->half_cell);
  EXPECT_FALSE(half->small);
  const auto small = parse_rule_experiment("small=0.4,0.5,0.1");
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->half_cell);
  ASSERT_TRUE(small->small);
  EXPECT_EQ(small->small->below_scale, 0.4f);
  EXPECT_EQ(small->small->score, 0.5f);
  EXPECT_EQ(small->small->lead, 0.1f);
  for (const char* text : {"", "half", "small=", "small=0.4,0.5", "small=0.4,0.5,0.1,2",
                           "small=0.4,-0.5,0.1", "small=0.4,x,0.1", "small=0.4,0.5,0.1x"}) {
    EXPECT_FALSE(parse_rule_experiment(text)) << text;
  }
}

TEST(RuleExperiments, TheSmallAnswerRuleAppliesBelowItsScaleOnly) {
  const RuleExperiment experiment = *parse_rule_experiment("small=0.4,0.5,0.1");
  const auto answer = [](float scale, float score, float runner_up) {
    RankedMatch m;
    m.best.scale = scale;
    m.best.score = score;
    m.best.kind = PlaneKind::luminance;
    m.runner_up = runner_up;
    return m;
  };
  EXPECT_TRUE(
      accepted_by_experiment(experiment, answer(0.5f, 0.45f, 0.4f)));  // not small: 0.42 / 0.035
  EXPECT_FALSE(accepted_by_experiment(experiment, answer(0.3f, 0.45f, 0.3f)));  // score below 0.5
  EXPECT_FALSE(accepted_by_experiment(experiment, answer(0.3f, 0.55f, 0.5f)));  // lead 0.05
  EXPECT_TRUE(accepted_by_experiment(experiment, answer(0.3f, 0.55f, 0.44f)));
  EXPECT_FALSE(accepted_by_experiment(experiment,
                                      answer(0.5f, 0.41f, 0.0f)));  // never more than is_accepted
  EXPECT_FALSE(accepted_by_experiment({}, answer(0.3f, 0.45f, 0.42f)));
}

}  // namespace
}  // namespace zn::eval
