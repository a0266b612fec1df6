// What the registration could have found: the score the truth reaches on the capture, whether
// the truth lies in the scale range the stages search, and why a screen was missed.
#pragma once

#include <cstdint>
#include <optional>

#include "core/plane.hpp"
#include "core/template_set.hpp"
#include "tabmap_eval/placement_check.hpp"
#include "tabmap_eval/truth_file.hpp"

namespace zn::eval {

// The subject template at its true place on each plane, swept a little around the truth
// against the capture's feature query and weighed by coverage, as the stages score their
// candidates; the better plane counts. None when neither sweep finds a peak.
std::optional<float> true_placement_score(const Plane& feature_query,
                                          const TemplatePlacement& subject);

// Whether the stages search the subject's scale: from the smallest coarse scale (shrunk on
// captures wider than 1.6 : 1) to the largest zoom step of the margin pass after its
// refinement (the overview, left out of the margin pass, to the largest coarse scale).
bool in_search_range(const TemplateSet& templates, const TemplatePlacement& subject,
                     std::uint32_t width, std::uint32_t height);

// Why a screen was not answered right: out of range; a near miss; signal (the truth scores
// below the acceptance score or below the answer); search (the truth scores higher than
// anything found, yet was not found).
enum class MissKind : std::uint8_t { none, out_of_range, near_miss, signal, search };

struct MissInputs {
  Outcome outcome = Outcome::none;
  bool in_range = true;
  std::optional<float> true_score;
  std::optional<float> answer_score;  // none when nothing was answered
};
MissKind classify_miss(const MissInputs& in);

}  // namespace zn::eval
