// The Tab-map placement search's second stage: the luminance planes of all allowed templates
// over the 13 band scales, the four best refined, a clear winner accepted.
#pragma once

#include <optional>
#include <vector>

#include "core/match_candidate.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/placement_queries.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

struct RegionStageResult {
  std::optional<RankedMatch> accepted;
  std::vector<MatchCandidate> candidates;  // sorted, unrefined; for the exhaustive stage
};

RegionStageResult run_region_stage(const PlacementQueries& queries,
                                   const TabSearchRequest& request);

}  // namespace zn
