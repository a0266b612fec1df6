/*
 * Defines what one work item is for each search and runs the items through the shared pool. The
 * region and margin pools take a template per item, the chunk pool a set of one template's scales,
 * the refine pool a candidate. The lambdas capture queries and request by reference, which holds
 * because the pool joins its threads before returning. Results of kind none are dropped, so a
 * result's position need not match that of its item.
 */
#include "tabmap/search_workers.hpp"

#include "core/scale_sweep.hpp"
#include "core/template_set.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/search_pool.hpp"
#include "tabmap/template_matchers.hpp"

namespace zn {
namespace {

constexpr float REFINE_SPREAD = 0.09f;
constexpr std::uint64_t REFINE_STEPS = 11;
constexpr std::int32_t OVERVIEW_RADIUS = 5;

}  // namespace

MatchCandidate sweep_with_coverage(const Plane& query, const TabSearchRequest& request,
                                   const MatchCandidate& candidate, float spread,
                                   std::uint64_t steps, std::int32_t radius) {
  const MatchCandidate swept = sweep_candidate_scales(query, candidate, spread, steps, radius,
                                                      request.polarity, request.cancel);
  // Without a placement there is nothing to weight, so callers test the kind before they use the
  // score.
  if (swept.kind == PlaneKind::none) return swept;
  return weight_by_coverage(swept, query);
}

MatchCandidate refine_with_coverage(const Plane& query, const TabSearchRequest& request,
                                    const MatchCandidate& candidate, std::int32_t radius) {
  return sweep_with_coverage(query, request, candidate, REFINE_SPREAD, REFINE_STEPS, radius);
}

MatchCandidate evaluate_scale_chunk(const PlacementQueries& queries,
                                    const TabSearchRequest& request, const ScaleChunk& chunk,
                                    PlaneKind kind) {
  const MatchCandidate found =
      match_template_scales(queries.coarse, queries.coarse_valid_cells, chunk.template_index,
                            chunk.scales, kind, request.polarity, request.cancel);
  // A hit of the overview template is swept at once against the feature query, without coverage
  // weighting. Its score then comes from a different plane than those of other templates, and a
  // failed sweep turns the hit into kind none.
  if (found.kind == PlaneKind::none ||
      template_at(chunk.template_index).name != SANCTUARY_OVERVIEW) {
    return found;
  }
  return sweep_candidate_scales(queries.feature, found, REFINE_SPREAD, REFINE_STEPS,
                                OVERVIEW_RADIUS, request.polarity, request.cancel);
}

std::vector<MatchCandidate> search_region_pool(const PlacementQueries& queries,
                                               const TabSearchRequest& request,
                                               std::span<const float> scales) {
  // One item covers all the scales of a template, so a template yields at most one candidate per
  // entry in `allowed`.
  return run_search_pool(
      request.allowed,
      [&](std::uint64_t t) {
        return match_template_scales(queries.coarse, queries.coarse_valid_cells, t, scales,
                                     PlaneKind::luminance, request.polarity, request.cancel);
      },
      request.cancel);
}

std::vector<MatchCandidate> search_chunk_pool(const PlacementQueries& queries,
                                              const TabSearchRequest& request,
                                              std::span<const ScaleChunk> chunks, PlaneKind kind) {
  // A template whose scales are split over several chunks can appear several times in the result.
  return run_search_pool(
      chunks,
      [&](const ScaleChunk& chunk) { return evaluate_scale_chunk(queries, request, chunk, kind); },
      request.cancel);
}

std::vector<MatchCandidate> search_margin_pool(const MarginGrids& grids,
                                               const TabSearchRequest& request,
                                               std::span<const std::uint64_t> templates) {
  // The grid map needs an entry for the width of each template passed in, even if its list is
  // empty.
  return run_search_pool(
      templates, [&](std::uint64_t t) { return match_template_grids(t, grids, request); },
      request.cancel);
}

std::vector<MatchCandidate> refine_pool(const Plane& query, const TabSearchRequest& request,
                                        std::span<const MatchCandidate> candidates,
                                        std::int32_t radius) {
  // The sweeps change the scores while the output keeps the input's order, so a caller that needs
  // the best first has to sort or rank again, as run_region_stage does.
  return run_search_pool(
      candidates,
      [&](const MatchCandidate& c) { return refine_with_coverage(query, request, c, radius); },
      request.cancel);
}

}  // namespace zn
