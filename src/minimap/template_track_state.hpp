// What the minimap registration thread remembers about one candidate template between the
// jobs of one epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/norm_geometry.hpp"
#include "core/plane.hpp"
#include "minimap/landmark_cache.hpp"
#include "minimap/minimap_job.hpp"

namespace zn {

// Registrations that could not be told apart, kept for a later job.
struct PendingCandidates {
  std::vector<MatchCandidate> candidates;
  Plane patch;  // 48 x 48 ring patch of the minimap when they were found
  MonotonicInstant created;
};

struct TemplateTrackState {
  TemplateLandmarks landmarks;
  std::optional<PendingCandidates> pending;
  std::optional<Plane> previous_patch;   // 48 x 48, at the last accepted or tracked position
  MonotonicInstant previous_patch_time;  // meaningful only with a patch
  std::optional<MonotonicInstant> last_global_search;
  Point hint;                                 // template units
  std::optional<MonotonicInstant> hint_time;  // none: no hint
  MatchCandidate last_fix;
  std::optional<MonotonicInstant> last_fix_time;  // none: no last fix
  std::uint64_t template_index = 0;
  MatchCandidate learned;  // kind none: nothing learned
  std::uint8_t learning_count = 0;
};

}  // namespace zn
