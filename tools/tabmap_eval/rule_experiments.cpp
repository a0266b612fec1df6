#include "tabmap_eval/rule_experiments.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace zn::eval {

namespace {

std::optional<float> positive_number(std::string_view text) {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value > 0) ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<SmallAnswerRule> parse_small_rule(std::string_view text) {
  float values[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto comma = text.find(',');
    if ((comma == std::string_view::npos) != (i == 2)) return std::nullopt;
    const auto value = positive_number(text.substr(0, comma));
    if (!value) return std::nullopt;
    values[i] = *value;
    text.remove_prefix(i == 2 ? text.size() : comma + 1);
  }
  return SmallAnswerRule{values[0], values[1], values[2]};
}

// Sets one experiment; false when the text names none or one already set.
bool apply_experiment(std::string_view text, RuleExperiment& experiment) {
  constexpr std::string_view SMALL = "small=";
  if (text == "whole-cell" && experiment.rules.half_cell) {
    experiment.rules.half_cell = false;
    return true;
  }
  if (text == "no-whole-map" && experiment.rules.whole_map_check) {
    experiment.rules.whole_map_check = false;
    return true;
  }
  if (text == "no-near-flat" && experiment.rules.near_flat_check) {
    experiment.rules.near_flat_check = false;
    return true;
  }
  if (!text.starts_with(SMALL) || experiment.small) return false;
  experiment.small = parse_small_rule(text.substr(SMALL.size()));
  return experiment.small.has_value();
}

}  // namespace

std::optional<RuleExperiment> parse_rule_experiment(std::string_view text) {
  RuleExperiment experiment;
  while (true) {
    const auto plus = text.find('+');
    if (!apply_experiment(text.substr(0, plus), experiment)) return std::nullopt;
    if (plus == std::string_view::npos) return experiment;
    text.remove_prefix(plus + 1);
  }
}

bool accepted_by_experiment(const RuleExperiment& experiment, const RankedMatch& ranked) {
  if (!is_accepted(ranked)) return false;
  if (experiment.small && ranked.best.scale < experiment.small->below_scale) {
    return ranked.best.score >= experiment.small->score &&
           ranked.best.score - ranked.runner_up >= experiment.small->lead;
  }
  return true;
}

}  // namespace zn::eval
