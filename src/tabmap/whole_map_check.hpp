// Confirming a Tab-map answer that a stage accepts, by the whole map for a small one. An answer
// much narrower than the capture claims that the capture shows a wide stretch of the world around
// its area, so the whole-map template placed at the view the answer implies must agree with the
// capture too; score and lead alone cannot tell a small wrong answer from a small right one.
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

// The standard deviation, in grey levels, of the answer's luminance plane over its cells that
// lie inside the query: near 0 for open water or sand, which matches any flat place.
float visible_deviation(const MatchCandidate& answer, const Plane& query,
                        const TemplateSet& templates);

// Below it an answer is too flat to tell from another place: measured on the development and
// stress screens, the one wrong place left by the whole-map check lay at 2.6 grey levels, right
// answers at 4.9 or more.
inline constexpr float MIN_VISIBLE_DEVIATION = 3.75f;

// Whether an answer that a stage accepts may stand: not too flat, and not checked or agreeing
// with the whole map of the process-wide set; each unless the request's rules switch it off.
// True without a result.
bool is_confirmed_answer(const RankedMatch& ranked, const Plane& query,
                         const TabSearchRequest& request);

}  // namespace zn
