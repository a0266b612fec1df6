// The kinds of work item the Tab-map searches hand to the search pool, each over a shared
// read-only environment.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/cancel_flag.hpp"
#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "tabmap/query_grids.hpp"

namespace zn {

// Consecutive scales of a stage's list for one template: at most 5, exactly 1 for the
// overview.
struct ScaleChunk {
  std::uint64_t template_index = 0;
  std::span<const float> scales;
};

struct SearchEnvironment {
  const Plane& query;
  float valid_cells = 0;  // of query
  std::int8_t polarity = POLARITY_EITHER;
  const CancelFlag& cancel;
};

// A sweep over the environment's query, weighed by coverage against the same query; kind
// none when the sweep finds nothing.
MatchCandidate sweep_with_coverage(const SearchEnvironment& environment,
                                   const MatchCandidate& candidate, float spread,
                                   std::uint64_t steps, std::int32_t radius);
// The (0.09, 11 steps) sweep with the radius.
MatchCandidate refine_with_coverage(const SearchEnvironment& environment,
                                    const MatchCandidate& candidate, std::int32_t radius = 6);
// The last resort's refinement: the same with radius 5.
MatchCandidate refine_fallback_candidate(const SearchEnvironment& environment,
                                         const MatchCandidate& candidate);
// The chunk's scales matched on the plane kind; an overview answer is swept at once on the
// refinement plane instead, without a coverage weight.
MatchCandidate evaluate_scale_chunk(const SearchEnvironment& environment, const ScaleChunk& chunk,
                                    PlaneKind kind, const Plane& refinement);

// Each runs one search pool and answers its candidates in item order.
std::vector<MatchCandidate> search_margin_worker(const GridSearchEnvironment& environment,
                                                 std::span<const std::uint64_t> templates);
std::vector<MatchCandidate> refine_fallback_worker(const SearchEnvironment& environment,
                                                   std::span<const MatchCandidate> candidates);
std::vector<MatchCandidate> search_region_worker(const SearchEnvironment& environment,
                                                 std::span<const std::uint64_t> templates,
                                                 std::span<const float> scales);
std::vector<MatchCandidate> refine_region_worker(const SearchEnvironment& environment,
                                                 std::span<const MatchCandidate> candidates);
std::vector<MatchCandidate> search_exhaustive_worker(const SearchEnvironment& environment,
                                                     std::span<const ScaleChunk> chunks,
                                                     PlaneKind kind, const Plane& refinement);
std::vector<MatchCandidate> refine_exhaustive_worker(
    const SearchEnvironment& environment, std::span<const MatchCandidate* const> candidates);

}  // namespace zn
