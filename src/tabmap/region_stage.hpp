// The Tab-map placement search's second stage: the luminance planes of all allowed templates
// over the 13 band scales, the four best refined, a clear winner accepted.
#pragma once

#include <vector>

#include "tabmap/candidate_ranking.hpp"
#include "tabmap/exhaustive_stage.hpp"

namespace zn {

// The region stage and, when it does not accept, the exhaustive stage.
RankedMatch run_region_stage(const CorrelationQueries& queries,
                             std::vector<MatchCandidate>& exhaustive_candidates);

}  // namespace zn
