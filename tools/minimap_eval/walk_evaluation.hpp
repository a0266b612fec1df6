// One walk through the real minimap session and registration thread, as the vision loop
// drives them: the frames are played at 60 Hz on a simulated clock, paced to real time (or
// in lockstep with the thread), and every play frame's answer is compared with the ground
// truth.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zn::eval {

struct WalkOptions {
  bool context = false;  // the walk's Tab-map looks registered and turned into a context
  std::optional<std::filesystem::path> app_data;  // landmark cache under it; none: no cache
  std::optional<std::size_t> max_frames;          // only the first frames of the walk
  bool trace = false;                             // one line per play frame on standard error
  // The frames wait for the registration thread, which takes as long in simulated time as
  // its stages take of its own CPU time, instead of being paced to the wall clock.
  bool lockstep = false;
};

inline constexpr double FALSE_FIX_WIDTHS = 0.5;

struct WalkResult {
  std::string sequence;
  double play_seconds = 0;
  std::optional<double> first_fix_s;  // from the first play frame
  std::size_t frames_after_fix = 0;   // play frames from the first fix on
  std::size_t positions_after_fix = 0;
  std::vector<double> errors;  // minimap widths, one per play frame with a position
  std::size_t false_fixes = 0;
  std::size_t resets = 0;
  std::size_t jobs = 0;
  int max_jobs_in_flight = 0;
  std::vector<double> step_ms;
  // Who answered: replies of the Tab-map stage and of the per-template stage with a fix,
  // empty per-template replies, jobs the thread dropped as stale, frames that accepted a fix.
  std::size_t tab_stage_fixes = 0;
  std::size_t per_template_fixes = 0;
  std::size_t empty_replies = 0;
  std::size_t stale_jobs = 0;
  std::size_t matched_frames = 0;
  std::vector<double> tab_stage_ms;
  std::vector<double> per_template_ms;
  std::size_t contexts = 0;       // Tab-map looks that gave a context
  std::size_t failed_looks = 0;   // Tab-map looks without an accepted registration
  std::size_t markers_found = 0;  // Tab-map looks on which the player's marker was found
  std::size_t frames_without_candidates = 0;  // play frames without a session for want of them
};

std::expected<WalkResult, std::string> evaluate_walk(const std::filesystem::path& folder,
                                                     const WalkOptions& options);

}  // namespace zn::eval
