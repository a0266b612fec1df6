#include "tabmap/exhaustive_stage.hpp"

#include <algorithm>
#include <optional>

#include "core/template_set.hpp"
#include "core/total_order.hpp"
#include "tabmap/search_scales.hpp"
#include "tabmap/search_workers.hpp"

namespace zn {
namespace {

constexpr float LEADER_CLOSENESS = 0.035f;
constexpr float FIRST_RUN_SCORE = 0.6f;
constexpr float FIRST_RUN_LEAD = 0.035f;
constexpr std::size_t ROUTE_CHUNK = 5;

bool is_overview(std::uint64_t template_index) {
  return template_at(template_index).name == SANCTUARY_OVERVIEW;
}

std::vector<ScaleChunk> scale_chunks(std::span<const std::uint64_t> allowed,
                                     std::span<const float> all,
                                     std::span<const float> route_scales) {
  std::vector<ScaleChunk> chunks;
  for (const std::uint64_t t : allowed) {
    const bool overview = is_overview(t);
    const std::span<const float> scales = overview ? all : route_scales;
    const std::size_t size = overview ? 1 : ROUTE_CHUNK;
    for (std::size_t first = 0; first < scales.size(); first += size) {
      chunks.push_back({t, scales.subspan(first, std::min(size, scales.size() - first))});
    }
  }
  return chunks;
}

std::vector<MatchCandidate> best_per_template(std::span<const std::uint64_t> allowed,
                                              std::span<const MatchCandidate> found) {
  std::vector<MatchCandidate> bests;
  for (const std::uint64_t t : allowed) {
    std::optional<MatchCandidate> best;
    for (const MatchCandidate& c : found) {
      if (c.template_index != t) continue;
      if (!best || !total_order_greater(best->score, c.score)) best = c;
    }
    if (best) bests.push_back(*best);
  }
  sort_by_score(bests);
  return bests;
}

}  // namespace

void extend_route_candidates(std::vector<MatchCandidate>& target,
                             std::span<const MatchCandidate> source) {
  for (const MatchCandidate& c : source) {
    if (c.kind != PlaneKind::none && is_overview(c.template_index)) continue;
    if (c.kind == PlaneKind::none) break;
    target.push_back(c);
  }
}

std::size_t leader_refine_count(std::span<const MatchCandidate> sorted_bests) {
  const auto close = [&](std::size_t i) {
    return sorted_bests.size() > i &&
           sorted_bests[0].score - sorted_bests[i].score <= LEADER_CLOSENESS;
  };
  if (!close(2)) return 2;
  return close(3) ? 4 : 3;
}

RankedMatch combine_exhaustive_runs(const RankedMatch& coarse_run, const RankedMatch& fine_run) {
  if (coarse_run.best.kind == PlaneKind::none) return fine_run;
  if (fine_run.best.kind == PlaneKind::none) return coarse_run;
  const bool coarse_wins = coarse_run.best.score >= fine_run.best.score;
  const RankedMatch& winner = coarse_wins ? coarse_run : fine_run;
  const RankedMatch& loser = coarse_wins ? fine_run : coarse_run;
  const float contribution =
      loser.best.template_index != winner.best.template_index ? loser.best.score : loser.runner_up;
  return {winner.best, std::max(winner.runner_up, contribution)};
}

PlacementAnswer search_all_scales(const PlacementQueries& queries, const TabSearchRequest& request,
                                  bool fine, std::span<const MatchCandidate> region_candidates) {
  if (request.cancel.is_cancelled()) return {};
  const float factor = scale_width_factor(queries.aspect);
  std::vector<float> every;
  for (const float s : search_scales(fine)) every.push_back(s * factor);
  const std::vector<float> out_of_band = band_scales(search_scales(fine), false, factor);
  const std::vector<ScaleChunk> chunks =
      scale_chunks(request.allowed, every, fine ? std::span<const float>(out_of_band) : every);

  PlacementAnswer answer;
  std::vector<MatchCandidate> found =
      search_chunk_pool(queries, request, chunks, fine ? PlaneKind::luminance : PlaneKind::feature);
  if (fine) {
    extend_route_candidates(found, region_candidates);
  } else {
    extend_route_candidates(answer.route_candidates, found);
  }

  const std::vector<MatchCandidate> bests = best_per_template(request.allowed, found);
  const std::size_t k = leader_refine_count(bests);
  std::vector<MatchCandidate> leaders(bests.begin(), bests.begin() + std::min(k, bests.size()));
  for (std::size_t i = k; i < bests.size(); ++i) {
    if (is_overview(bests[i].template_index)) {
      leaders.push_back(bests[i]);
      break;
    }
  }
  std::vector<MatchCandidate> refined =
      refine_pool(queries.feature, request, leaders, REFINE_RADIUS);
  if (refined.empty()) return answer;
  sort_by_score(refined);
  answer.ranked = {refined.front(), refined.size() > 1 ? refined[1].score : 0.0f};
  return answer;
}

PlacementAnswer run_exhaustive_stage(const PlacementQueries& queries,
                                     const TabSearchRequest& request,
                                     std::span<const MatchCandidate> region_candidates) {
  PlacementAnswer first = search_all_scales(queries, request, false, region_candidates);
  const RankedMatch& r1 = first.ranked;
  if (r1.best.kind != PlaneKind::none && r1.best.score >= FIRST_RUN_SCORE &&
      r1.best.score - r1.runner_up >= FIRST_RUN_LEAD) {
    return first;
  }
  const RankedMatch second = search_all_scales(queries, request, true, region_candidates).ranked;
  first.ranked = combine_exhaustive_runs(first.ranked, second);
  return first;
}

}  // namespace zn
