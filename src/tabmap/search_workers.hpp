// The kinds of work item the Tab-map searches hand to the search pool, each over shared
// read-only query planes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "tabmap/placement_queries.hpp"
#include "tabmap/query_grids.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

// Consecutive scales of a stage's list for one template: at most 5, exactly 1 for the
// overview.
struct ScaleChunk {
  std::uint64_t template_index = 0;
  std::span<const float> scales;
};

// The radius of the (0.09, 11 steps) refinement sweeps of the region and exhaustive stages,
// and the last resort's.
inline constexpr std::int32_t REFINE_RADIUS = 6;
inline constexpr std::int32_t FALLBACK_RADIUS = 5;

// A sweep over the query, weighed by coverage against the same query; kind none when the
// sweep finds nothing.
MatchCandidate sweep_with_coverage(const Plane& query, const TabSearchRequest& request,
                                   const MatchCandidate& candidate, float spread,
                                   std::uint64_t steps, std::int32_t radius);
// The (0.09, 11 steps) sweep with the radius.
MatchCandidate refine_with_coverage(const Plane& query, const TabSearchRequest& request,
                                    const MatchCandidate& candidate, std::int32_t radius);
// The chunk's scales matched on the coarse plane with the template's plane of that kind; an
// overview answer is swept at once on the feature plane instead, without a coverage weight.
MatchCandidate evaluate_scale_chunk(const PlacementQueries& queries,
                                    const TabSearchRequest& request, const ScaleChunk& chunk,
                                    PlaneKind kind);

// Each runs one search pool and answers its candidates in item order.
// The luminance plane of every allowed template at the scales, on the coarse plane.
std::vector<MatchCandidate> search_region_pool(const PlacementQueries& queries,
                                               const TabSearchRequest& request,
                                               std::span<const float> scales);
std::vector<MatchCandidate> search_chunk_pool(const PlacementQueries& queries,
                                              const TabSearchRequest& request,
                                              std::span<const ScaleChunk> chunks, PlaneKind kind);
std::vector<MatchCandidate> search_margin_pool(const MarginGrids& grids,
                                               const TabSearchRequest& request,
                                               std::span<const std::uint64_t> templates);
// refine_with_coverage of each candidate.
std::vector<MatchCandidate> refine_pool(const Plane& query, const TabSearchRequest& request,
                                        std::span<const MatchCandidate> candidates,
                                        std::int32_t radius);

}  // namespace zn
