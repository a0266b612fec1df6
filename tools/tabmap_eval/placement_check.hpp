// Judging a Tab-map registration against the ground truth: the part of the whole map that the
// answer says the capture spans, compared with the part it really spans.
#pragma once

#include <cstdint>
#include <optional>

#include "core/match_candidate.hpp"
#include "core/template_set.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap_eval/truth_file.hpp"

namespace zn::eval {

// Largest edge error, in percent of the screen width, that still counts as the right place.
inline constexpr double CORRECT_LIMIT_PCT = 1.0;

// The capture's whole-map rectangle implied by a placement of `tmpl` on a width x height
// capture; none when the placement has no positive, finite scale.
std::optional<MapRect> implied_map_rect(const TerrainTemplate& tmpl, const MatchCandidate& placement,
                                        std::uint32_t width, std::uint32_t height);

struct PlacementError {
  double error_pct = 0;        // largest of the four edge errors, in percent of the screen width
  double scale_error_pct = 0;  // found scale against the true one, minus 100 %
};

PlacementError placement_error(const MapRect& found, const MapRect& truth, std::uint32_t width,
                               std::uint32_t height);

struct Verdict {
  bool accepted = false;
  bool correct = false;
  std::optional<PlacementError> error;  // only for a placement on a map with a known rectangle
};

// Correct: on a map, the placement lies within CORRECT_LIMIT_PCT, accepted or not and
// whichever template it names; on a dungeon, nothing was accepted.
Verdict judge_registration(const RankedMatch& ranked, const TemplateSet& templates,
                           const TabMapTruth& truth);

}  // namespace zn::eval
