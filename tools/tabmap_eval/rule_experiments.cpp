#include "tabmap_eval/rule_experiments.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "core/cancel_flag.hpp"
#include "core/local_mean.hpp"
#include "core/luma_grid.hpp"
#include "core/scale_sweep.hpp"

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

}  // namespace

std::optional<RuleExperiment> parse_rule_experiment(std::string_view text) {
  RuleExperiment experiment;
  if (text == "half-cell") {
    experiment.half_cell = true;
    return experiment;
  }
  constexpr std::string_view SMALL = "small=";
  if (!text.starts_with(SMALL)) return std::nullopt;
  text.remove_prefix(SMALL.size());
  float values[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto comma = text.find(',');
    if ((comma == std::string_view::npos) != (i == 2)) return std::nullopt;
    const auto value = positive_number(text.substr(0, comma));
    if (!value) return std::nullopt;
    values[i] = *value;
    text.remove_prefix(i == 2 ? text.size() : comma + 1);
  }
  experiment.small = SmallAnswerRule{values[0], values[1], values[2]};
  return experiment;
}

RankedMatch place_by_experiment(const RuleExperiment& experiment, const RgbaImage& frame,
                                const RankedMatch& ranked) {
  if (!experiment.half_cell || ranked.best.kind == PlaneKind::none) return ranked;
  // Twice the feature query's columns and high-pass radius: the same picture at half cells.
  const Plane coarse = build_feature_query(frame);
  const Plane fine =
      remove_local_mean(frame_to_luma_grid(frame, 2 * coarse.width, std::nullopt), 10);
  const MatchCandidate swept =
      sweep_candidate_scales(fine, ranked.best, 0.02f, 5, 2, POLARITY_EITHER, CancelFlag{});
  if (swept.kind == PlaneKind::none) return ranked;
  RankedMatch placed = ranked;
  placed.best.scale = swept.scale;
  placed.best.x = swept.x;
  placed.best.y = swept.y;
  return placed;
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
