// The first stage of the Tab-map placement search: the capture's descriptor looked up in
// the small and then the large terrain index, the best hits refined by short scale sweeps,
// and a strict confirmation before anything is answered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/terrain_index.hpp"
#include "tabmap/candidate_ranking.hpp"
#include "tabmap/placement_queries.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

// The best window of one index range and the placement it implies (score 0).
struct IndexHit {
  std::uint32_t distance = 0;
  MatchCandidate candidate;
};

// The placement implied by the window at `position` within the range.
MatchCandidate implied_placement(const IndexRange& range, std::uint64_t position,
                                 const QueryDescriptor& descriptor, float aspect);

// One hit per allowed range, in index order, from the graphics processor's result words
// when given, else from the CPU search. Nullopt abandons the stage: cancel seen, or a
// result word whose position lies outside its range.
std::optional<std::vector<IndexHit>> collect_index_hits(
    const TerrainIndex& index, const QueryDescriptor& descriptor, float aspect,
    const TabSearchRequest& request, const std::optional<std::vector<std::uint32_t>>& gpu_words);

// The hits a pass refines: a prefix of the hits sorted by distance, at most 5, ending
// before the first later hit more than 8 beyond the first one's distance.
std::size_t refinement_walk_length(std::span<const IndexHit> sorted_hits);

// Whether the best distance d0 of a pass, out of `bits` counted bits, is worth refining.
bool is_close_enough(std::uint32_t d0, std::uint32_t bits);

// Whether the best of the refined list (sorted, best first) stands without the polishing
// sweep: found on both planes in pass 1 from a close hit, or strong and repeated.
bool is_confirmed(std::span<const MatchCandidate> refined, int pass, std::uint32_t d0,
                  std::uint32_t bits);

// Another refined candidate of best's template on the other plane at the same placement.
bool has_plane_twin(std::span<const MatchCandidate> refined, const MatchCandidate& best);
// Another refined candidate of best's template that converged to nearly best's placement;
// callers pass the refined list without its first entry.
bool has_close_repeat(std::span<const MatchCandidate> rest, const MatchCandidate& best);

// Kind none when the stage did not accept (or was skipped); the region stage follows then.
RankedMatch run_descriptor_stage(const PlacementQueries& queries, const TabSearchRequest& request);

}  // namespace zn
