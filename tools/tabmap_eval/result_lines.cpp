#include "tabmap_eval/result_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zn::eval {

namespace {

using Json = nlohmann::ordered_json;

constexpr RegistrationStage STAGES[] = {
    RegistrationStage::none,        RegistrationStage::wide_crop,   RegistrationStage::whole_frame,
    RegistrationStage::margin_pass, RegistrationStage::second_pass, RegistrationStage::last_resort,
};

// Dividing by the power of ten gives the double nearest to the decimal, so it prints short.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

Json optional_number(const std::optional<double>& value, int decimals) {
  return value ? Json(rounded(*value, decimals)) : Json(nullptr);
}

// The smallest value with at least `share` of the values at or below it.
double nearest_rank(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

constexpr Outcome OUTCOMES[] = {Outcome::right, Outcome::near_miss, Outcome::wrong_place,
                                Outcome::none};
constexpr MissKind MISSES[] = {MissKind::none, MissKind::out_of_range, MissKind::near_miss,
                               MissKind::signal, MissKind::search};

// Screens per outcome, in the order of OUTCOMES.
using Counts = std::array<std::size_t, std::size(OUTCOMES)>;

std::string resolution_word(const ScreenResult& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height);
}

Json counts_json(const Counts& counts) {
  Json out = Json::object();
  for (Outcome outcome : OUTCOMES)
    out[outcome_word(outcome)] = counts[static_cast<std::size_t>(outcome)];
  return out;
}

Json groups_json(const std::map<std::string, Counts>& groups) {
  Json out = Json::object();
  for (const auto& [name, counts] : groups) out[name] = counts_json(counts);
  return out;
}

}  // namespace

std::string stage_word(RegistrationStage stage) {
  switch (stage) {
    case RegistrationStage::none:
      return "none";
    case RegistrationStage::wide_crop:
      return "wide_crop";
    case RegistrationStage::whole_frame:
      return "whole_frame";
    case RegistrationStage::margin_pass:
      return "margin_pass";
    case RegistrationStage::second_pass:
      return "second_pass";
    case RegistrationStage::last_resort:
      return "last_resort";
  }
  return "none";
}

std::string outcome_word(Outcome outcome) {
  switch (outcome) {
    case Outcome::right:
      return "right";
    case Outcome::near_miss:
      return "near_miss";
    case Outcome::wrong_place:
      return "wrong_place";
    case Outcome::none:
      return "none";
  }
  return "none";
}

std::string miss_word(MissKind miss) {
  switch (miss) {
    case MissKind::none:
      return "none";
    case MissKind::out_of_range:
      return "out_of_range";
    case MissKind::near_miss:
      return "near_miss";
    case MissKind::signal:
      return "signal";
    case MissKind::search:
      return "search";
  }
  return "none";
}

std::string screen_line(const ScreenResult& result) {
  const auto& error = result.verdict.error;
  Json j;
  j["file"] = result.file;
  if (!result.group.empty()) j["group"] = result.group;
  j["resolution"] = resolution_word(result);
  j["bucket"] = result.bucket;
  j["outcome"] = outcome_word(result.verdict.outcome);
  j["accepted"] = result.verdict.accepted;
  j["template"] = result.template_name ? Json(*result.template_name) : Json(nullptr);
  j["scale"] = rounded(result.scale, 4);
  j["score"] = rounded(result.score, 4);
  j["runner_up"] = rounded(result.runner_up, 4);
  j["error_pct"] = optional_number(error ? std::optional(error->error_pct) : std::nullopt, 3);
  j["scale_error_pct"] =
      optional_number(error ? std::optional(error->scale_error_pct) : std::nullopt, 3);
  j["true_score"] = optional_number(result.true_score, 4);
  j["whole_map"] = optional_number(result.whole_map, 4);
  j["coverage"] = rounded(result.coverage, 4);
  j["deviation"] = rounded(result.deviation, 2);
  j["check_ms"] = rounded(result.check_ms, 2);
  j["miss"] = miss_word(result.miss);
  j["stage"] = stage_word(result.stage);
  j["ms"] = rounded(result.ms, 1);
  return j.dump();
}

std::string summary_line(std::span<const ScreenResult> results) {
  std::array<std::size_t, std::size(OUTCOMES)> totals{};
  std::array<std::size_t, std::size(MISSES)> misses{};
  std::array<Counts, std::size(STAGES)> per_stage{};
  std::map<std::string, Counts> per_bucket, per_resolution, per_group;
  std::vector<double> ms;
  std::vector<double> true_scores;
  for (const ScreenResult& r : results) {
    const auto outcome = static_cast<std::size_t>(r.verdict.outcome);
    ++totals[outcome];
    ++misses[static_cast<std::size_t>(r.miss)];
    ++per_stage[static_cast<std::size_t>(r.stage)][outcome];
    ++per_bucket[r.bucket][outcome];
    ++per_resolution[resolution_word(r)][outcome];
    if (!r.group.empty()) ++per_group[r.group][outcome];
    ms.push_back(r.ms);
    if (r.true_score) true_scores.push_back(*r.true_score);
  }
  const auto right = totals[static_cast<std::size_t>(Outcome::right)];
  Json j;
  j["screens"] = results.size();
  for (Outcome outcome : OUTCOMES)
    j[outcome_word(outcome)] = totals[static_cast<std::size_t>(outcome)];
  j["right_share"] =
      rounded(results.empty() ? 0.0 : static_cast<double>(right) / results.size(), 4);
  j["median_ms"] = rounded(nearest_rank(ms, 0.5), 1);
  j["p95_ms"] = rounded(nearest_rank(ms, 0.95), 1);
  j["true_score"] = {{"median", rounded(nearest_rank(true_scores, 0.5), 4)},
                     {"p10", rounded(nearest_rank(true_scores, 0.1), 4)},
                     {"p90", rounded(nearest_rank(true_scores, 0.9), 4)}};
  Json& miss = j["misses"] = Json::object();
  for (MissKind kind : MISSES) {
    if (kind != MissKind::none) miss[miss_word(kind)] = misses[static_cast<std::size_t>(kind)];
  }
  Json& stages = j["stages"] = Json::object();
  for (RegistrationStage stage : STAGES) {
    stages[stage_word(stage)] = counts_json(per_stage[static_cast<std::size_t>(stage)]);
  }
  j["buckets"] = groups_json(per_bucket);
  j["resolutions"] = groups_json(per_resolution);
  if (!per_group.empty()) j["groups"] = groups_json(per_group);
  return j.dump();
}

}  // namespace zn::eval
