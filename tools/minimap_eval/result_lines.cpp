/*
 * Turns walk results into single JSON lines. A walk's line and the summary share one function for
 * their figures: the summary first pools the walks into one result, then replaces the first-fix
 * figure, which cannot be pooled that way. Ratios and quantiles are therefore computed from the
 * pooled counts and samples, not averaged over walks.
 */
#include "minimap_eval/result_lines.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace zn::eval {
namespace {

// Rounds to the nearest multiple of unit: 0.12347 with 1e-4 becomes 1235 steps, or 0.1235.
double rounded(double v, double unit) { return std::round(v / unit) * unit; }

nlohmann::json figures(const WalkResult& w) {
  nlohmann::json j;
  // A walk without a fix gives null, which keeps it apart from a fix at time zero.
  j["first_fix_s"] =
      w.first_fix_s ? nlohmann::json(rounded(*w.first_fix_s, 1e-4)) : nlohmann::json();
  // Without frames after a fix the share is reported as 0 instead of dividing by zero.
  j["availability"] = w.frames_after_fix == 0 ? 0.0
                                              : rounded(static_cast<double>(w.positions_after_fix) /
                                                            static_cast<double>(w.frames_after_fix),
                                                        1e-4);
  j["err_median"] = rounded(quantile(w.errors, 0.5), 1e-4);
  j["err_p95"] = rounded(quantile(w.errors, 0.95), 1e-4);
  j["err_max"] = rounded(quantile(w.errors, 1.0), 1e-4);
  j["false_fixes"] = w.false_fixes;
  // Scales to a minute of play: 3 resets in 90 seconds give 2.
  j["resets_per_min"] = w.play_seconds > 0
                            ? rounded(static_cast<double>(w.resets) * 60.0 / w.play_seconds, 1e-3)
                            : 0.0;
  j["jobs"] = w.jobs;
  j["max_jobs_in_flight"] = w.max_jobs_in_flight;
  j["step_ms_p50"] = rounded(quantile(w.step_ms, 0.5), 1e-4);
  j["step_ms_p99"] = rounded(quantile(w.step_ms, 0.99), 1e-4);
  j["tab_stage_fixes"] = w.tab_stage_fixes;
  j["per_template_fixes"] = w.per_template_fixes;
  j["empty_replies"] = w.empty_replies;
  j["stale_jobs"] = w.stale_jobs;
  j["matched_frames"] = w.matched_frames;
  j["tab_stage_ms_p50"] = rounded(quantile(w.tab_stage_ms, 0.5), 1e-2);
  j["per_template_ms_p50"] = rounded(quantile(w.per_template_ms, 0.5), 1e-2);
  j["per_template_ms_p95"] = rounded(quantile(w.per_template_ms, 0.95), 1e-2);
  j["contexts"] = w.contexts;
  j["failed_looks"] = w.failed_looks;
  j["markers_found"] = w.markers_found;
  j["frames_without_candidates"] = w.frames_without_candidates;
  return j;
}

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Takes the values by copy because it sorts them. For 1, 2, 3, 10 and q = 0.5 the position is 1.5,
// halfway between 2 and 3, so the result is 2.5.
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::ranges::sort(values);
  const double at = std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(at));
  // At q = 1 the lower index is already the last, so the upper one must be held there.
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

std::string walk_line(const WalkResult& walk) {
  nlohmann::json j = figures(walk);
  // The library's default object keeps its keys sorted, so the order of assignment does not show
  // in the line.
  j["sequence"] = walk.sequence;
  return j.dump();
}

std::string walks_summary_line(std::span<const WalkResult> walks) {
  WalkResult pooled;
  std::vector<double> first_fixes;
  std::size_t never_fixed = 0;
  for (const WalkResult& w : walks) {
    pooled.play_seconds += w.play_seconds;
    if (w.first_fix_s) {
      first_fixes.push_back(*w.first_fix_s);
    } else {
      ++never_fixed;
    }
    // Adding up frames rather than averaging shares lets longer walks weigh more.
    pooled.frames_after_fix += w.frames_after_fix;
    pooled.positions_after_fix += w.positions_after_fix;
    append(pooled.errors, w.errors);
    pooled.false_fixes += w.false_fixes;
    pooled.resets += w.resets;
    pooled.jobs += w.jobs;
    // A peak, so the largest of the walks counts, not their sum.
    pooled.max_jobs_in_flight = std::max(pooled.max_jobs_in_flight, w.max_jobs_in_flight);
    append(pooled.step_ms, w.step_ms);
    pooled.tab_stage_fixes += w.tab_stage_fixes;
    pooled.per_template_fixes += w.per_template_fixes;
    pooled.empty_replies += w.empty_replies;
    pooled.stale_jobs += w.stale_jobs;
    pooled.matched_frames += w.matched_frames;
    append(pooled.tab_stage_ms, w.tab_stage_ms);
    append(pooled.per_template_ms, w.per_template_ms);
    pooled.contexts += w.contexts;
    pooled.failed_looks += w.failed_looks;
    pooled.markers_found += w.markers_found;
    pooled.frames_without_candidates += w.frames_without_candidates;
  }
  nlohmann::json j = figures(pooled);
  // Replaces the null that figures() wrote, as the pooled result has no first fix of its own. The
  // 1.0 quantile is the slowest walk; if no walk had a fix it is 0, and never_fixed tells the
  // cases apart.
  j["first_fix_s"] = rounded(quantile(first_fixes, 1.0), 1e-4);
  j["first_fix_s_median"] = rounded(quantile(first_fixes, 0.5), 1e-4);
  j["never_fixed"] = never_fixed;
  j["sequences"] = walks.size();
  return j.dump();
}

}  // namespace zn::eval
