#include "tabmap/descriptor_stage.hpp"

#include <algorithm>
#include <cmath>

#include "core/scale_sweep.hpp"
#include "core/terrain_query.hpp"
#include "kernels/masked_hamming.hpp"
#include "tabmap/search_scales.hpp"

namespace zn {
namespace {

// The GPU pays off only when the CPU would have to search many ranges.
constexpr std::size_t GPU_MIN_ALLOWED = 8;
constexpr std::uint32_t REFINE_BUDGET = 5;
constexpr std::uint32_t REFINE_DISTANCE_SPAN = 8;
constexpr float KNOWN_TEMPLATE_SCORE = 0.8f;
constexpr float CONFIRMED_SCORE = 0.7f;
constexpr float WEAK_SCORE = 0.5f;
constexpr float TWIN_SCORE = 0.5f;
constexpr float ACCEPT_LEAD = 0.1f;
constexpr float POLISH_SCORE = 0.55f;
constexpr std::uint32_t RESULT_POSITION_MASK = (1u << RESULT_POSITION_BITS) - 1;

enum class PassOutcome { accepted, next_pass, leave };

struct PassResult {
  PassOutcome outcome = PassOutcome::next_pass;
  RankedMatch match;
};

bool is_allowed(std::span<const std::uint64_t> allowed, std::uint64_t template_index) {
  return std::find(allowed.begin(), allowed.end(), template_index) != allowed.end();
}

// NaN fails every comparison, so a NaN field never qualifies.
bool near_placement(const MatchCandidate& a, const MatchCandidate& b, float scale_tolerance,
                    float x_tolerance, float y_tolerance) {
  return std::fabs(a.scale - b.scale) < scale_tolerance && std::fabs(a.x - b.x) < x_tolerance &&
         std::fabs(a.y - b.y) < y_tolerance;
}

std::vector<MatchCandidate> refine_hits(const PlacementQueries& queries,
                                        const TabSearchRequest& request,
                                        std::span<const IndexHit> hits, int pass) {
  std::vector<MatchCandidate> refined;
  const std::size_t walk = refinement_walk_length(hits);
  for (std::size_t i = 0; i < walk; ++i) {
    const MatchCandidate& hit = hits[i].candidate;
    const bool template_known =
        std::any_of(refined.begin(), refined.end(), [&](const MatchCandidate& c) {
          return c.template_index == hit.template_index && c.score >= KNOWN_TEMPLATE_SCORE;
        });
    if (template_known) continue;
    MatchCandidate r =
        sweep_candidate_scales(queries.feature, hit, 0.0f, 1, 4, request.polarity, request.cancel);
    if (r.kind == PlaneKind::none) continue;
    if (r.score < CONFIRMED_SCORE && (r.score < WEAK_SCORE || pass == 0)) {
      const MatchCandidate wide = sweep_candidate_scales(queries.feature, hit, 0.06f, 7, 5,
                                                         request.polarity, request.cancel);
      if (wide.kind != PlaneKind::none && wide.score > r.score) r = wide;
    }
    refined.push_back(weight_by_coverage(r, queries.feature));
  }
  return refined;
}

PassResult run_pass(const PlacementQueries& queries, const TabSearchRequest& request,
                    const QueryDescriptor& descriptor, int pass) {
  if (request.cancel.is_cancelled()) return {PassOutcome::leave, {}};
  const TerrainIndex& index = pass == 0 ? small_terrain_index() : large_terrain_index();
  std::optional<std::vector<std::uint32_t>> gpu_words;
  if (pass == 1 && request.allowed.size() >= GPU_MIN_ALLOWED) {
    gpu_words = query_terrain_index_gpu(descriptor.pattern, descriptor.mask, request.polarity);
  }
  std::optional<std::vector<IndexHit>> hits =
      collect_index_hits(index, descriptor, queries.aspect, request, gpu_words);
  if (!hits || hits->empty()) return {PassOutcome::leave, {}};

  std::stable_sort(hits->begin(), hits->end(),
                   [](const IndexHit& a, const IndexHit& b) { return a.distance < b.distance; });
  const std::uint32_t d0 = hits->front().distance;
  const std::uint32_t bits = descriptor.bits;
  if (!is_close_enough(d0, bits)) return {};

  std::vector<MatchCandidate> refined = refine_hits(queries, request, *hits, pass);
  if (refined.empty()) return {};
  sort_by_score(refined);
  const MatchCandidate& best = refined.front();
  const auto rival = std::find_if(refined.begin(), refined.end(), [&](const MatchCandidate& c) {
    return c.template_index != best.template_index;
  });
  const float runner_up = rival == refined.end() ? 0.0f : rival->score;

  if (is_confirmed(refined, pass, d0, bits) && best.score - runner_up >= ACCEPT_LEAD) {
    return {PassOutcome::accepted, {best, runner_up}};
  }
  if (best.score >= POLISH_SCORE && best.score - runner_up >= ACCEPT_LEAD) {
    const MatchCandidate polished = sweep_candidate_scales(queries.feature, best, 0.014f, 5, 2,
                                                           request.polarity, request.cancel);
    if (polished.kind == PlaneKind::none) return {PassOutcome::leave, {}};
    const MatchCandidate p = weight_by_coverage(polished, queries.feature);
    if (p.score >= KNOWN_TEMPLATE_SCORE && p.score - runner_up >= ACCEPT_LEAD) {
      return {PassOutcome::accepted, {p, runner_up}};
    }
  }
  return {};
}

}  // namespace

std::size_t refinement_walk_length(std::span<const IndexHit> sorted_hits) {
  std::size_t length = 0;
  while (length < sorted_hits.size() && length < REFINE_BUDGET) {
    if (length > 0 &&
        sorted_hits[length].distance > sorted_hits.front().distance + REFINE_DISTANCE_SPAN) {
      break;
    }
    ++length;
  }
  return length;
}

bool is_close_enough(std::uint32_t d0, std::uint32_t bits) { return !(100 * d0 > 28 * bits); }

bool is_confirmed(std::span<const MatchCandidate> refined, int pass, std::uint32_t d0,
                  std::uint32_t bits) {
  if (refined.empty()) return false;
  const MatchCandidate& best = refined.front();
  const bool twin =
      pass == 1 && 6 * d0 <= bits && best.score >= TWIN_SCORE && has_plane_twin(refined, best);
  const bool strong =
      best.score >= CONFIRMED_SCORE &&
      (has_close_repeat(refined.subspan(1), best) || best.score >= KNOWN_TEMPLATE_SCORE);
  return twin || strong;
}

MatchCandidate implied_placement(const IndexRange& range, std::uint64_t position,
                                 const QueryDescriptor& descriptor, float aspect) {
  const std::uint64_t per_row = std::max<std::uint64_t>(range.per_row, 1);
  const auto row = static_cast<float>(position / per_row);
  const auto column = static_cast<float>(position % per_row);
  const auto columns = static_cast<float>(DESCRIPTOR_GRID_COLUMNS);
  MatchCandidate c;
  c.template_index = range.template_index;
  c.kind = range.kind;
  c.scale = static_cast<float>(range.width) / columns;
  c.x = (static_cast<float>(DESCRIPTOR_FIRST_COLUMN) - column) / columns;
  c.y = static_cast<float>(descriptor.top_row) / static_cast<float>(descriptor.grid_rows) -
        row * aspect / columns;
  return c;
}

std::optional<std::vector<IndexHit>> collect_index_hits(
    const TerrainIndex& index, const QueryDescriptor& descriptor, float aspect,
    const TabSearchRequest& request, const std::optional<std::vector<std::uint32_t>>& gpu_words) {
  std::vector<IndexHit> hits;
  for (std::size_t i = 0; i < index.ranges.size(); ++i) {
    if (request.cancel.is_cancelled()) return std::nullopt;
    const IndexRange& range = index.ranges[i];
    if (!is_allowed(request.allowed, range.template_index)) continue;
    HammingMinimum found;
    if (gpu_words) {
      if (i >= gpu_words->size()) return std::nullopt;
      const std::uint32_t word = (*gpu_words)[i];
      found = {word >> RESULT_POSITION_BITS, word & RESULT_POSITION_MASK};
      if (found.position >= range.end - range.start) return std::nullopt;
    } else {
      // An empty range has no window to imply a placement; it gives no hit.
      if (range.end <= range.start) continue;
      found = min_masked_hamming(
          std::span(index.descriptors).subspan(range.start, range.end - range.start),
          descriptor.pattern, descriptor.mask, request.polarity);
    }
    hits.push_back({found.distance, implied_placement(range, found.position, descriptor, aspect)});
  }
  return hits;
}

bool has_plane_twin(std::span<const MatchCandidate> refined, const MatchCandidate& best) {
  return std::any_of(refined.begin(), refined.end(), [&](const MatchCandidate& c) {
    return c.template_index == best.template_index && c.kind != best.kind && c.score >= 0.42f &&
           near_placement(c, best, 0.02f, 0.02f, 0.03f);
  });
}

bool has_close_repeat(std::span<const MatchCandidate> rest, const MatchCandidate& best) {
  return std::any_of(rest.begin(), rest.end(), [&](const MatchCandidate& c) {
    return c.template_index == best.template_index && c.score >= 0.6f &&
           near_placement(c, best, 0.06f, 0.05f, 0.05f);
  });
}

RankedMatch run_descriptor_stage(const PlacementQueries& queries, const TabSearchRequest& request) {
  if (!queries.descriptor || request.allowed.empty()) return {};
  for (const int pass : {0, 1}) {
    const PassResult result = run_pass(queries, request, *queries.descriptor, pass);
    if (result.outcome == PassOutcome::accepted) return result.match;
    if (result.outcome == PassOutcome::leave) break;
  }
  return {};
}

}  // namespace zn
