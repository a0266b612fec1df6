#include "tabmap_eval/result_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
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

std::string screen_line(const ScreenResult& result) {
  const auto& error = result.verdict.error;
  Json j;
  j["file"] = result.file;
  j["accepted"] = result.verdict.accepted;
  j["correct"] = result.verdict.correct;
  j["template"] = result.template_name ? Json(*result.template_name) : Json(nullptr);
  j["score"] = rounded(result.score, 4);
  j["runner_up"] = rounded(result.runner_up, 4);
  j["error_pct"] = optional_number(error ? std::optional(error->error_pct) : std::nullopt, 3);
  j["scale_error_pct"] =
      optional_number(error ? std::optional(error->scale_error_pct) : std::nullopt, 3);
  j["stage"] = stage_word(result.stage);
  j["ms"] = rounded(result.ms, 1);
  return j.dump();
}

std::string summary_line(std::span<const ScreenResult> results) {
  std::size_t accepted = 0;
  std::size_t correct = 0;
  std::size_t false_accepts = 0;
  std::vector<double> ms;
  std::array<std::size_t, std::size(STAGES)> per_stage{};
  for (const ScreenResult& r : results) {
    accepted += r.verdict.accepted ? 1 : 0;
    correct += r.verdict.correct ? 1 : 0;
    false_accepts += r.verdict.accepted && !r.verdict.correct ? 1 : 0;
    ms.push_back(r.ms);
    ++per_stage[static_cast<std::size_t>(r.stage)];
  }
  const double share = results.empty() ? 0.0 : static_cast<double>(correct) / results.size();
  Json j;
  j["screens"] = results.size();
  j["accepted"] = accepted;
  j["correct"] = correct;
  j["false_accepts"] = false_accepts;
  j["correct_share"] = rounded(share, 4);
  j["median_ms"] = rounded(nearest_rank(ms, 0.5), 1);
  j["p95_ms"] = rounded(nearest_rank(ms, 0.95), 1);
  Json& stages = j["stages"] = Json::object();
  for (RegistrationStage stage : STAGES) {
    stages[stage_word(stage)] = per_stage[static_cast<std::size_t>(stage)];
  }
  return j.dump();
}

}  // namespace zn::eval
