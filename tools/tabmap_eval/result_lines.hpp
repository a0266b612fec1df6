// The program's output: one compact JSON line per screen and a closing summary line.
#pragma once

#include <span>
#include <string>

#include "tabmap_eval/screen_evaluation.hpp"

namespace zn::eval {

// "none", "wide_crop", "whole_frame", "margin_pass", "second_pass", "last_resort".
std::string stage_word(RegistrationStage stage);
// "right", "near_miss", "wrong_place", "none".
std::string outcome_word(Outcome outcome);
// "none", "out_of_range", "near_miss", "signal", "search".
std::string miss_word(MissKind miss);

// file, group (only when set), resolution, bucket, outcome, accepted, template (null when
// nothing matched), scale, score, runner_up, error_pct and scale_error_pct (null without a
// placement on a known map rectangle), true_score (null without a subject), miss, stage, ms.
std::string screen_line(const ScreenResult& result);

// screens; right, near_miss, wrong_place, none; right_share; median_ms and p95_ms (nearest
// rank); the true-placement score's median, p10 and p90; misses per kind; and the outcomes
// per answering stage, per scale bucket, per resolution and, when any is set, per group.
std::string summary_line(std::span<const ScreenResult> results);

}  // namespace zn::eval
