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
constexpr std::int32_t FALLBACK_RADIUS = 5;
constexpr std::int32_t OVERVIEW_RADIUS = 5;

}  // namespace

MatchCandidate sweep_with_coverage(const SearchEnvironment& environment,
                                   const MatchCandidate& candidate, float spread,
                                   std::uint64_t steps, std::int32_t radius) {
  const MatchCandidate swept = sweep_candidate_scales(environment.query, candidate, spread, steps,
                                                      radius, environment.polarity,
                                                      environment.cancel);
  if (swept.kind == PlaneKind::none) return swept;
  return weight_by_coverage(swept, environment.query);
}

MatchCandidate refine_with_coverage(const SearchEnvironment& environment,
                                    const MatchCandidate& candidate, std::int32_t radius) {
  return sweep_with_coverage(environment, candidate, REFINE_SPREAD, REFINE_STEPS, radius);
}

MatchCandidate refine_fallback_candidate(const SearchEnvironment& environment,
                                         const MatchCandidate& candidate) {
  return refine_with_coverage(environment, candidate, FALLBACK_RADIUS);
}

MatchCandidate evaluate_scale_chunk(const SearchEnvironment& environment, const ScaleChunk& chunk,
                                    PlaneKind kind, const Plane& refinement) {
  const MatchCandidate found =
      match_template_scales(environment.query, environment.valid_cells, chunk.template_index,
                            chunk.scales, kind, environment.polarity, environment.cancel);
  if (found.kind == PlaneKind::none ||
      template_set().at(chunk.template_index).name != SANCTUARY_OVERVIEW) {
    return found;
  }
  return sweep_candidate_scales(refinement, found, REFINE_SPREAD, REFINE_STEPS, OVERVIEW_RADIUS,
                                environment.polarity, environment.cancel);
}

std::vector<MatchCandidate> search_margin_worker(const GridSearchEnvironment& environment,
                                                 std::span<const std::uint64_t> templates) {
  return run_search_pool(
      templates, [&](std::uint64_t t) { return match_template_grids(t, environment); },
      environment.cancel);
}

std::vector<MatchCandidate> refine_fallback_worker(const SearchEnvironment& environment,
                                                   std::span<const MatchCandidate> candidates) {
  return run_search_pool(
      candidates,
      [&](const MatchCandidate& c) { return refine_fallback_candidate(environment, c); },
      environment.cancel);
}

std::vector<MatchCandidate> search_region_worker(const SearchEnvironment& environment,
                                                 std::span<const std::uint64_t> templates,
                                                 std::span<const float> scales) {
  return run_search_pool(
      templates,
      [&](std::uint64_t t) {
        return match_template_scales(environment.query, environment.valid_cells, t, scales,
                                     PlaneKind::luminance, environment.polarity,
                                     environment.cancel);
      },
      environment.cancel);
}

std::vector<MatchCandidate> refine_region_worker(const SearchEnvironment& environment,
                                                 std::span<const MatchCandidate> candidates) {
  return run_search_pool(
      candidates, [&](const MatchCandidate& c) { return refine_with_coverage(environment, c); },
      environment.cancel);
}

std::vector<MatchCandidate> search_exhaustive_worker(const SearchEnvironment& environment,
                                                     std::span<const ScaleChunk> chunks,
                                                     PlaneKind kind, const Plane& refinement) {
  return run_search_pool(
      chunks,
      [&](const ScaleChunk& chunk) {
        return evaluate_scale_chunk(environment, chunk, kind, refinement);
      },
      environment.cancel);
}

std::vector<MatchCandidate> refine_exhaustive_worker(
    const SearchEnvironment& environment, std::span<const MatchCandidate* const> candidates) {
  return run_search_pool(
      candidates,
      [&](const MatchCandidate* c) { return refine_with_coverage(environment, *c); },
      environment.cancel);
}

}  // namespace zn
