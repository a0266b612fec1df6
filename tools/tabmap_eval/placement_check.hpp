// Judging a Tab-map registration as a player would: where the route drawn from the answer
// lands against where the game shows the map, over the part of the screen the answered
// template's area covers.
#pragma once

#include <cstdint>
#include <optional>

#include "core/match_candidate.hpp"
#include "core/template_set.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap_eval/truth_file.hpp"

namespace zn::eval {

// Largest displacement, in percent of the screen width, of a right answer and of a near miss.
inline constexpr double RIGHT_LIMIT_PCT = 1.0;
inline constexpr double NEAR_LIMIT_PCT = 5.0;

// right: accepted and in place (on a dungeon: nothing accepted); none: nothing accepted on a
// map.
enum class Outcome : std::uint8_t { right, near_miss, wrong_place, none };

// The capture's whole-map rectangle implied by a placement of `tmpl` on a width x height
// capture; none when the placement has no positive, finite scale.
std::optional<MapRect> implied_map_rect(const TerrainTemplate& tmpl,
                                        const MatchCandidate& placement, std::uint32_t width,
                                        std::uint32_t height);

struct PlacementError {
  double error_pct = 0;        // largest displacement over the judged area, in percent of the width
  double scale_error_pct = 0;  // found scale against the true one, minus 100 %
};

// Judged over the part of the screen where the truth shows the area `bounds` (whole-map
// units); where it is not on screen, where the answer puts it; else the whole screen.
PlacementError placement_error(const MapRect& found, const MapRect& truth, const NormRect& bounds,
                               std::uint32_t width, std::uint32_t height);

struct Verdict {
  bool accepted = false;
  Outcome outcome = Outcome::none;
  std::optional<PlacementError> error;  // only for a placement on a map with a known rectangle
};

// Accepted as the registration thread accepts (is_accepted), or as the caller says.
Verdict judge_registration(const RankedMatch& ranked, const TemplateSet& templates,
                           const TabMapTruth& truth);
Verdict judge_registration(const RankedMatch& ranked, bool accepted, const TemplateSet& templates,
                           const TabMapTruth& truth);

}  // namespace zn::eval
