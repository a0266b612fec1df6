/*
 * Hands out indices from one shared atomic counter to at most eight threads, the calling thread
 * included, and returns once every worker has finished.
 */
#include "assetgen/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zn::assetgen {

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& job) {
  // hardware_concurrency may report 0, so the clamp keeps at least one.
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      job(i);
    }
  };
  std::vector<std::jthread> pool;
  for (std::size_t t = 1; t < std::min(threads, count); ++t) {
    pool.emplace_back(worker);
  }
  worker();
}

}  // namespace zn::assetgen
