// The last stage of the Tab-map placement search: every allowed template over the whole
// scale range, first on the feature plane, then on the luminance plane at the finer scales.
#pragma once

#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/placement_queries.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

// Appends source to target in order, leaving out the overview and stopping at the first
// other entry of kind none.
void extend_route_candidates(std::vector<MatchCandidate>& target,
                             std::span<const MatchCandidate> source);

// How many leaders of the per-template bests (sorted) are refined: 2, or 3 or 4 when the
// third and fourth lie within 0.035 of the first.
std::size_t leader_refine_count(std::span<const MatchCandidate> sorted_bests);

// The better of the two runs; the loser counts as a rival only with another template.
RankedMatch combine_exhaustive_runs(const RankedMatch& coarse_run, const RankedMatch& fine_run);

// fine = false: coarse scales on the feature plane, answering the run's route candidates
// too; fine = true: the out-of-band fine scales on the luminance plane, competing with the
// region stage's candidates (no route candidates).
PlacementAnswer search_all_scales(const PlacementQueries& queries, const TabSearchRequest& request,
                                  bool fine, std::span<const MatchCandidate> region_candidates);

// Both runs as one stage, with the first run's route candidates.
PlacementAnswer run_exhaustive_stage(const PlacementQueries& queries,
                                     const TabSearchRequest& request,
                                     std::span<const MatchCandidate> region_candidates);

}  // namespace zn
