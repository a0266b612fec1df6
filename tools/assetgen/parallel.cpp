#include "assetgen/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

namespace zn::assetgen {
namespace {

// Once per run: a process limit refuses the same threads to every call.
void report_refused_threads(std::size_t started, std::size_t wanted, const std::system_error& e) {
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) return;
  std::fprintf(stderr,
               "assetgen: the system refused worker threads (%s): %zu of %zu running, the work "
               "goes on on those and takes longer\n",
               e.what(), started, wanted);
}

}  // namespace

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& job) {
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      job(i);
    }
  };
  const std::size_t wanted = std::min(threads, count);
  std::vector<std::jthread> pool;
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error& e) {
      // Each job writes only its own output, so fewer threads give the same result.
      report_refused_threads(pool.size() + 1, wanted, e);
      break;
    }
  }
  worker();
}

}  // namespace zn::assetgen
