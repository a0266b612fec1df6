// The program's output: one compact JSON line per screen and a closing summary line.
#pragma once

#include <span>
#include <string>

#include "tabmap_eval/screen_evaluation.hpp"

namespace zn::eval {

// "none", "wide_crop", "whole_frame", "margin_pass", "second_pass", "last_resort".
std::string stage_word(RegistrationStage stage);

// file, accepted, correct, template (null when nothing matched), score, runner_up, error_pct
// and scale_error_pct (null without a placement on a known map rectangle), stage, ms.
std::string screen_line(const ScreenResult& result);

// screens, accepted, correct, false_accepts (accepted and not correct), correct_share,
// median_ms and p95_ms (nearest rank), stages (count per stage word, in stage order).
std::string summary_line(std::span<const ScreenResult> results);

}  // namespace zn::eval
