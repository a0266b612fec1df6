// Experiments on the registration's rules, measured on the evaluation's screens only: the
// product keeps its rules, these say what a change would buy.
//  - half-cell: the answer placed again on a query grid of twice the columns, so that the
//    whole-cell placement's share of the near misses shows;
//  - small=SCALE,SCORE,LEAD: an answer narrower than SCALE capture widths needs a score of
//    SCORE and a lead of LEAD over its runner-up to be accepted, instead of 0.42 and 0.035.
#pragma once

#include <optional>
#include <string_view>

#include "core/rgba_image.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn::eval {

struct SmallAnswerRule {
  float below_scale = 0;
  float score = 0;
  float lead = 0;
};

struct RuleExperiment {
  bool half_cell = false;
  std::optional<SmallAnswerRule> small;
};

// "half-cell" or "small=SCALE,SCORE,LEAD" (all positive); none for anything else.
std::optional<RuleExperiment> parse_rule_experiment(std::string_view text);

// The answer with the experiment's placement (half-cell), else as it was.
RankedMatch place_by_experiment(const RuleExperiment& experiment, const RgbaImage& frame,
                                const RankedMatch& ranked);

// Whether the answer is accepted under the experiment's rule.
bool accepted_by_experiment(const RuleExperiment& experiment, const RankedMatch& ranked);

}  // namespace zn::eval
