/*
 * Turns one pool search over the in-band scales into an accepted match or a candidate list, where
 * refined copies settle acceptance and the list handed back keeps its unrefined scores.
 */
#include "tabmap/region_stage.hpp"

#include <algorithm>
#include <span>

#include "tabmap/search_scales.hpp"
#include "tabmap/search_workers.hpp"

namespace zn {
namespace {

constexpr std::size_t REGION_REFINEMENTS = 4;
constexpr float REGION_ACCEPT_SCORE = 0.8f;
constexpr float REGION_ACCEPT_LEAD = 0.1f;

}  // namespace

RegionStageResult run_region_stage(const PlacementQueries& queries,
                                   const TabSearchRequest& request) {
  const std::vector<float> scales =
      band_scales(search_scales(true), true, scale_width_factor(queries.aspect));
  RegionStageResult result{std::nullopt, search_region_pool(queries, request, scales)};
  std::vector<MatchCandidate>& region = result.candidates;
  sort_by_score(region);

  std::vector<MatchCandidate> refined = refine_pool(
      queries.feature, request,
      std::span<const MatchCandidate>(region).first(std::min(REGION_REFINEMENTS, region.size())),
      REFINE_RADIUS);
  sort_by_score(refined);
  // A cancelled pool may have dropped the runner-up, which would make the lead look larger than it
  // is, so the flag is read before judging.
  if (!refined.empty() && !request.cancel.is_cancelled()) {
    // A lone candidate is measured against 0: 0.85 alone passes, but 0.85 against 0.78 leads by
    // 0.07 and is turned down.
    const float runner_up = refined.size() > 1 ? refined[1].score : 0.0f;
    if (refined[0].score >= REGION_ACCEPT_SCORE &&
        refined[0].score - runner_up >= REGION_ACCEPT_LEAD) {
      result.accepted = RankedMatch{refined[0], runner_up};
    }
  }
  return result;
}

}  // namespace zn
