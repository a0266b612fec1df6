// The one way the Tab-map searches spread independent work items over processor cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/cancel_flag.hpp"
#include "core/match_candidate.hpp"

namespace zn {

struct IndexedCandidate {
  std::uint64_t item = 0;
  MatchCandidate candidate;  // never of kind none
};

// Half the logical processors rounded up, at most 8 (1 when the count is unknown), no more
// than the items, at most 2 in reduced mode.
std::size_t search_pool_worker_count(std::size_t item_count);

// Evaluates items 0 .. count - 1 on `workers` threads (the caller's included) and answers the
// candidates that are not of kind none, sorted by item, so that scheduling never shows. The
// evaluation runs concurrently and must only read shared data.
std::vector<IndexedCandidate> run_indexed_search_pool(
    std::size_t item_count, const std::function<MatchCandidate(std::size_t)>& evaluate,
    const CancelFlag& cancel, std::size_t workers);

// With search_pool_worker_count workers. After the pool the caller checks the cancel flag
// itself: a cancelled pool answers what it got to.
template <typename Item, typename Evaluate>
std::vector<MatchCandidate> run_search_pool(std::span<const Item> items, Evaluate evaluate,
                                            const CancelFlag& cancel) {
  const std::vector<IndexedCandidate> found = run_indexed_search_pool(
      items.size(), [&](std::size_t i) { return evaluate(items[i]); }, cancel,
      search_pool_worker_count(items.size()));
  std::vector<MatchCandidate> candidates;
  candidates.reserve(found.size());
  for (const IndexedCandidate& c : found) candidates.push_back(c.candidate);
  return candidates;
}

}  // namespace zn
