#include "tabmap_eval/rule_experiments.hpp"

#include <gtest/gtest.h>

namespace zn::eval {
namespace {

TEST(RuleExperiments, ParsesTheExperimentsAloneOrJoined) {
  struct Case {
    const char* text;
    bool half_cell;
    bool whole_map_check;
    bool small;
    bool near_flat_check = true;
  };
  for (const Case& c :
       {Case{"whole-cell", false, true, false}, Case{"no-whole-map", true, false, false},
        Case{"small=0.4,0.5,0.1", true, true, true},
        Case{"no-whole-map+whole-cell", false, false, false},
        Case{"whole-cell+small=0.4,0.5,0.1+no-whole-map", false, false, true}}) {
    const auto parsed = parse_rule_experiment(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->rules.half_cell, c.half_cell) << c.text;
    EXPECT_EQ(parsed->rules.whole_map_check, c.whole_map_check) << c.text;
    EXPECT_EQ(parsed->small.has_value(), c.small) << c.text;
    EXPECT_EQ(parsed->rules.near_flat_check, c.near_flat_check) << c.text;
  }
  const auto small = parse_rule_experiment("small=0.4,0.5,0.1");
  ASSERT_TRUE(small && small->small);
  EXPECT_EQ(small->small->below_scale, 0.4f);
  EXPECT_EQ(small->small->score, 0.5f);
  EXPECT_EQ(small->small->lead, 0.1f);
  for (const char* text :
       {"", "half", "half-cell", "small=", "small=0.4,0.5", "small=0.4,0.5,0.1,2",
        "small=0.4,-0.5,0.1", "small=0.4,x,0.1", "small=0.4,0.5,0.1x", "whole-cell+", "+whole-cell",
        "whole-cell+whole-cell", "no-near-flat+no-near-flat", "whole-cell++no-whole-map",
        "small=0.4,0.5,0.1+small=0.3,0.5,0.1"}) {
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
