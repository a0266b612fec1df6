// The last stage of the Tab-map placement search: every allowed template over the whole
// scale range, first on the feature plane, then on the luminance plane at the finer scales.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/cancel_flag.hpp"
#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {

struct CorrelationQueries {
  const Plane& coarse;
  const Plane& feature;
  float aspect = 0;
  std::span<const std::uint64_t> allowed;
  std::int8_t polarity = 0;
  const CancelFlag& cancel;
};

// The query's cells of weight > 0.
float valid_cell_count(const Plane& plane);

// Appends source to target in order, leaving out the overview and stopping at the first
// other entry of kind none.
void extend_route_candidates(std::vector<MatchCandidate>& target,
                             std::span<const MatchCandidate> source);

// How many leaders of the per-template bests (sorted) are refined: 2, or 3 or 4 when the
// third and fourth lie within 0.035 of the first.
std::size_t leader_refine_count(std::span<const MatchCandidate> sorted_bests);

// The better of the two runs; the loser counts as a rival only with another template.
RankedMatch combine_exhaustive_runs(const RankedMatch& coarse_run, const RankedMatch& fine_run);

// fine = false: coarse scales on the feature plane, and the route candidates handed to
// `exhaustive_candidates`; fine = true: the out-of-band fine scales on the luminance plane,
// competing with `region_candidates`.
RankedMatch search_all_scales(const CorrelationQueries& queries, bool fine,
                              std::vector<MatchCandidate>& exhaustive_candidates,
                              std::span<const MatchCandidate> region_candidates);

// Both runs as one stage.
RankedMatch run_exhaustive_stage(const CorrelationQueries& queries,
                                 std::vector<MatchCandidate>& exhaustive_candidates,
                                 std::span<const MatchCandidate> region_candidates);

}  // namespace zn
