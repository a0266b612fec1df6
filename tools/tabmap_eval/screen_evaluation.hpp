// One screen evaluated: registered against every template, the answer judged against the
// ground truth, the truth's own score measured and the miss explained.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/rgba_image.hpp"
#include "tabmap/register_tab_map.hpp"
#include "tabmap_eval/placement_check.hpp"
#include "tabmap_eval/rule_experiments.hpp"
#include "tabmap_eval/true_placement.hpp"

namespace zn::eval {

struct ScreenResult {
  std::string file;
  std::string group;  // the stress set's kind of distortion; empty elsewhere
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Verdict verdict;
  std::optional<std::string> template_name;  // none when nothing matched
  float scale = 0;                           // the answer's, in capture widths
  float score = 0;
  float runner_up = 0;
  RegistrationStage stage = RegistrationStage::none;
  double ms = 0;       // wall time of the registration
  std::string bucket;  // the subject's scale bucket (scale_bucket)
  std::optional<float> true_score;
  // The answer's whole-map agreement (whole_map_check.hpp; none where it is not checked), the
  // share of the capture's valid cells that its area covers, and the luminance deviation of
  // its template over the capture, in grey levels.
  std::optional<float> whole_map;
  float coverage = 0;
  float deviation = 0;
  double check_ms = 0;  // wall time of one whole-map agreement
  MissKind miss = MissKind::none;
};

// "overview"; for a route the subject's width in capture widths: "below 0.38", "0.38-1.0",
// "1.0-1.8", "1.8-4", "above 4"; "dungeon" without a map, "unknown" without a subject.
std::string scale_bucket(const TemplateSet& templates, const TabMapTruth& truth);

// `name` is what the result line calls the screen; the answer is judged under `experiment`.
ScreenResult evaluate_frame(const RgbaImage& frame, const TabMapTruth& truth, std::string name,
                            const RuleExperiment& experiment = {});

// A screen registered without ground truth: what the registration found, not judged.
struct Registration {
  std::string file;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  RankedMatch ranked;  // best.kind none: nothing matched
  bool accepted = false;
  RegistrationStage stage = RegistrationStage::none;
  double ms = 0;
};

// The error says which file could not be read and why.
std::expected<ScreenResult, std::string> evaluate_screen(const std::filesystem::path& png_path,
                                                         const RuleExperiment& experiment = {});
std::expected<Registration, std::string> register_screen(const std::filesystem::path& png_path);

// One line in words: the screen, then the accepted or rejected answer with its place.
std::string registration_line(const Registration& registration);

}  // namespace zn::eval
