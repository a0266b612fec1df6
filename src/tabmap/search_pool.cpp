/*
 * Deals out item indices from one atomic counter to the started threads and the caller. Each
 * worker collects into its own list, so no lock is needed, and the lists are merged and sorted by
 * item after the join.
 */
#include "tabmap/search_pool.hpp"

#include <algorithm>
#include <atomic>
#include <optional>

#include "core/internal_error.hpp"
#include "core/low_power.hpp"
#include "platform/cpu.hpp"
#include "platform/threads.hpp"

namespace zn {

namespace {

constexpr std::size_t MAX_WORKERS = 8;
constexpr std::size_t REDUCED_MODE_MAX_WORKERS = 2;

void run_worker(std::size_t item_count, const std::function<MatchCandidate(std::size_t)>& evaluate,
                const CancelFlag& cancel, std::atomic<std::size_t>& next,
                std::vector<IndexedCandidate>& out) {
  while (!cancel.is_cancelled()) {
    // Relaxed order is enough because the counter only has to give out distinct indices; the join
    // makes the results visible to the caller.
    const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= item_count) return;
    const MatchCandidate c = evaluate(i);
    if (c.kind != PlaneKind::none) out.push_back({i, c});
  }
}

}  // namespace

std::size_t search_pool_worker_count(std::size_t item_count) {
  const std::size_t processors = platform::logical_processor_count();
  // 7 processors give 4 workers, 8 give 4 and 20 give 8.
  const std::size_t cap = processors == 0 ? 1 : std::min(processors - processors / 2, MAX_WORKERS);
  std::size_t workers = std::min(cap, item_count);
  if (reduced_mode()) workers = std::min(workers, REDUCED_MODE_MAX_WORKERS);
  return workers;
}

std::vector<IndexedCandidate> run_indexed_search_pool(
    std::size_t item_count, const std::function<MatchCandidate(std::size_t)>& evaluate,
    const CancelFlag& cancel, std::size_t workers) {
  std::atomic<std::size_t> next{0};
  // No items means 0 workers, yet the single-worker path still needs found[0]. The outer vector is
  // not resized later, so the threads' references into it hold.
  std::vector<std::vector<IndexedCandidate>> found(std::max<std::size_t>(workers, 1));
  // Without extra threads an exception from the evaluation reaches the caller; with them,
  // `guarded` turns it into an internal error.
  if (workers <= 1) {
    run_worker(item_count, evaluate, cancel, next, found[0]);
    return std::move(found[0]);
  }
  const auto guarded = [&](std::vector<IndexedCandidate>& out) noexcept {
    try {
      run_worker(item_count, evaluate, cancel, next, out);
    } catch (...) {
      internal_error("terrain search worker");
    }
  };
  std::vector<platform::NamedThread> threads;
  threads.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) {
    std::optional<platform::NamedThread> thread =
        platform::start_named_thread("", 0, [&guarded, &out = found[w]] { guarded(out); });
    // Ends the process at once: the started workers still use this frame.
    if (!thread) internal_error("terrain search worker");
    threads.push_back(std::move(*thread));
  }
  guarded(found[0]);
  for (platform::NamedThread& t : threads) t.join();
  std::vector<IndexedCandidate> all;
  for (std::vector<IndexedCandidate>& part : found) all.insert(all.end(), part.begin(), part.end());
  std::ranges::sort(all, {}, &IndexedCandidate::item);
  return all;
}

}  // namespace zn
