#include "tabmap/region_stage.hpp"

#include <algorithm>

#include "tabmap/search_scales.hpp"
#include "tabmap/search_workers.hpp"

namespace zn {
namespace {

constexpr std::size_t REGION_REFINEMENTS = 4;
constexpr float REGION_ACCEPT_SCORE = 0.8f;
constexpr float REGION_ACCEPT_LEAD = 0.1f;

}  // namespace

RankedMatch run_region_stage(const CorrelationQueries& queries,
                             std::vector<MatchCandidate>& exhaustive_candidates) {
  const std::vector<float> scales =
      band_scales(search_scales(true), true, scale_width_factor(queries.aspect));
  const SearchEnvironment search{queries.coarse, valid_cell_count(queries.coarse), queries.polarity, queries.cancel};
  std::vector<MatchCandidate> region = search_region_worker(search, queries.allowed, scales);
  sort_by_score(region);

  const SearchEnvironment refine{queries.feature, 0.0f, queries.polarity, queries.cancel};
  std::vector<MatchCandidate> refined = refine_region_worker(
      refine, std::span<const MatchCandidate>(region).first(
                  std::min(REGION_REFINEMENTS, region.size())));
  sort_by_score(refined);
  if (!refined.empty() && !queries.cancel.is_cancelled()) {
    const float runner_up = refined.size() > 1 ? refined[1].score : 0.0f;
    if (refined[0].score >= REGION_ACCEPT_SCORE &&
        refined[0].score - runner_up >= REGION_ACCEPT_LEAD) {
      return {refined[0], runner_up};
    }
  }
  return run_exhaustive_stage(queries, exhaustive_candidates, region);
}

}  // namespace zn
