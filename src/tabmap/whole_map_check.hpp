// Confirming a small Tab-map answer by the whole map. An answer much narrower than the
// capture claims that the capture shows a wide stretch of the world around its area, so the
// whole-map template placed at the view the answer implies must agree with the capture too;
// score and lead alone cannot tell a small wrong answer from a small right one.
#pragma once

#include <cstdint>
#include <optional>

#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/template_set.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

// Answers narrower than this many capture widths are checked against the whole map: on the
// development and stress screens every wrong place that the stages accepted was narrower
// than 0.36, and below 0.5 the whole map still spans only a few capture widths.
inline constexpr float WHOLE_MAP_CHECK_BELOW_SCALE = 0.5f;
// The whole map's score at the implied view that confirms such an answer: measured with the
// check off, wrong small answers reached 0.162 and right ones were never below 0.255 (200
// development and 100 stress screens); this lies midway.
inline constexpr float WHOLE_MAP_MIN_AGREEMENT = 0.21f;

// The whole-map template's placement, in the Tab-map convention relative to the query, that
// an answer of another template implies; kind none without a usable scale.
MatchCandidate implied_whole_map_placement(const MatchCandidate& answer, const Plane& query,
                                           const TemplateSet& templates,
                                           std::uint64_t whole_map_index);

// The whole map's score (0 when no view could be scored) at the view that an answer (kind
// not none) implies on the high-passed query it was found on; none when the answer is not
// checked: as wide as WHOLE_MAP_CHECK_BELOW_SCALE or wider, or the whole map itself.
std::optional<float> whole_map_agreement(const MatchCandidate& answer, const Plane& query,
                                         const TemplateSet& templates);

// Whether an answer that a stage accepts may stand: not checked, or agreeing with the whole
// map of the process-wide set, or the request's rules switch the check off. True without a
// result.
bool passes_whole_map_check(const RankedMatch& ranked, const Plane& query,
                            const TabSearchRequest& request);

}  // namespace zn
