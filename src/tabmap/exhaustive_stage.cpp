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
  return template_set().at(template_index).name == SANCTUARY_OVERVIEW;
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

float valid_cell_count(const Plane& plane) {
  return static_cast<float>(std::ranges::count_if(plane.weights, [](float w) { return w > 0.0f; }));
}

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
  const float contribution = loser.best.template_index != winner.best.template_index
                                 ? loser.best.score
                                 : loser.runner_up;
  return {winner.best, std::max(winner.runner_up, contribution)};
}

RankedMatch search_all_scales(const CorrelationQueries& queries, bool fine,
                              std::vector<MatchCandidate>& exhaustive_candidates,
                              std::span<const MatchCandidate> region_candidates) {
  if (queries.cancel.is_cancelled()) return {};
  const float factor = scale_width_factor(queries.aspect);
  std::vector<float> every;
  for (const float s : search_scales(fine)) every.push_back(s * factor);
  const std::vector<float> out_of_band = band_scales(search_scales(fine), false, factor);
  const std::vector<ScaleChunk> chunks =
      scale_chunks(queries.allowed, every, fine ? std::span<const float>(out_of_band) : every);

  const SearchEnvironment search{queries.coarse, valid_cell_count(queries.coarse),
                                 queries.polarity, queries.cancel};
  std::vector<MatchCandidate> found = search_exhaustive_worker(
      search, chunks, fine ? PlaneKind::luminance : PlaneKind::feature, queries.feature);
  if (fine) {
    extend_route_candidates(found, region_candidates);
  } else {
    extend_route_candidates(exhaustive_candidates, found);
  }

  const std::vector<MatchCandidate> bests = best_per_template(queries.allowed, found);
  const std::size_t k = leader_refine_count(bests);
  std::vector<const MatchCandidate*> leaders;
  for (std::size_t i = 0; i < std::min(k, bests.size()); ++i) leaders.push_back(&bests[i]);
  for (std::size_t i = k; i < bests.size(); ++i) {
    if (is_overview(bests[i].template_index)) {
      leaders.push_back(&bests[i]);
      break;
    }
  }
  const SearchEnvironment refine{queries.feature, 0.0f, queries.polarity, queries.cancel};
  std::vector<MatchCandidate> refined = refine_exhaustive_worker(refine, leaders);
  if (refined.empty()) return {};
  sort_by_score(refined);
  return {refined.front(), refined.size() > 1 ? refined[1].score : 0.0f};
}

RankedMatch run_exhaustive_stage(const CorrelationQueries& queries,
                                 std::vector<MatchCandidate>& exhaustive_candidates,
                                 std::span<const MatchCandidate> region_candidates) {
  const RankedMatch first =
      search_all_scales(queries, false, exhaustive_candidates, region_candidates);
  if (first.best.kind != PlaneKind::none && first.best.score >= FIRST_RUN_SCORE &&
      first.best.score - first.runner_up >= FIRST_RUN_LEAD) {
    return first;
  }
  const RankedMatch second =
      search_all_scales(queries, true, exhaustive_candidates, region_candidates);
  return combine_exhaustive_runs(first, second);
}

}  // namespace zn
