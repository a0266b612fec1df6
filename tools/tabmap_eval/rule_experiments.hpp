// Experiments on the registration's rules, measured on the evaluation's screens only:
//  - whole-cell: the final answer left where the stages put it, not placed again at half
//    query cells, so that the half-cell placement's share of the right answers shows;
//  - no-whole-map: small answers accepted without the whole map's confirmation;
//  - no-near-flat: answers on almost flat terrain accepted;
//  - small=SCALE,SCORE,LEAD: an answer narrower than SCALE capture widths needs a score of
//    SCORE and a lead of LEAD over its runner-up to be accepted, instead of 0.42 and 0.035.
// Several are joined with '+', as in "whole-cell+no-whole-map".
#pragma once

#include <optional>
#include <string_view>

#include "tabmap/candidate_ranking.hpp"
#include "tabmap/search_request.hpp"

namespace zn::eval {

struct SmallAnswerRule {
  float below_scale = 0;
  float score = 0;
  float lead = 0;
};

struct RuleExperiment {
  TabAcceptanceRules rules;  // what the registration itself runs with
  std::optional<SmallAnswerRule> small;
};

// The experiments above, each at most once; none for anything else.
std::optional<RuleExperiment> parse_rule_experiment(std::string_view text);

// Whether the answer is accepted under the experiment's rule.
bool accepted_by_experiment(const RuleExperiment& experiment, const RankedMatch& ranked);

}  // namespace zn::eval
