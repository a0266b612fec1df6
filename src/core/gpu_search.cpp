/*
 * Searches the descriptor index through a graphics backend and answers false when that does not
 * work out. gpu_terrain_search forwards to one process-wide GpuSearch, whose first search creates
 * the backend and hands it the descriptor and range arrays; later searches submit only the query
 * and poll for its results. The mutex is held through submission and polling, so searches run one
 * at a time. A failed setup, submission or read-back, or a missed deadline, leaves ready_ false
 * for good.
 */
#include "core/gpu_search.hpp"

#include <cstdlib>

#include "core/embedded_assets.hpp"

namespace zn {

std::string_view terrain_search_shader_source() {
  const auto bytes = embedded_asset("src/kernels/terrain_search.hlsl");
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool run_gpu_query(platform::GpuBackend& backend, const Query& query, std::uint32_t range_count,
                   std::uint32_t* result, const SteadyClock& now) {
  if (!backend.submit_query(&query, range_count)) return false;
  const auto deadline = now() + GPU_READBACK_DEADLINE;
  for (;;) {
    switch (backend.try_read_results(result, range_count)) {
      case platform::GpuReadback::ready:
        return true;
      case platform::GpuReadback::failed:
        return false;
      case platform::GpuReadback::still_drawing:
        // Checked only after a poll, so results that are ready are taken even past the deadline.
        if (now() > deadline) return false;
        backend.yield_processor();
        break;
    }
  }
}

GpuSearch::GpuSearch(BackendFactory make_backend, SteadyClock now)
    : make_backend_(std::move(make_backend)), now_(std::move(now)) {}

bool GpuSearch::search(const u128* descriptors, std::uint32_t descriptor_count,
                       const std::uint64_t* ranges, std::uint32_t range_count, const Query& query,
                       std::uint32_t* result) {
  std::lock_guard lock(mutex_);
  if (!created_) {
    // Set before the attempt, so a failed setup is not tried again.
    created_ = true;
    backend_ = make_backend_();
    first_descriptors_ = descriptors;
    first_range_count_ = range_count;
    ready_ =
        backend_ && backend_->init_gpu_matcher(descriptors, descriptor_count, ranges, range_count);
  }
  // Bound to the first call's arrays; the descriptor count is not compared, as only one
  // index is ever searched here.
  if (!ready_ || descriptors != first_descriptors_ || range_count != first_range_count_) {
    return false;
  }
  ready_ = run_gpu_query(*backend_, query, range_count, result, now_);
  return ready_;
}

void GpuSearch::destroy_gpu_matcher() {
  std::lock_guard lock(mutex_);
  ready_ = false;
  backend_.reset();
}

namespace {

GpuSearch& process_gpu_search() {
  static GpuSearch& search = []() -> GpuSearch& {
    auto* created =
        new GpuSearch([] { return platform::create_gpu_backend(terrain_search_shader_source()); },
                      [] { return std::chrono::steady_clock::now(); });
    // The object is never deleted, so its mutex is still valid during exit; only the device is
    // released. The handler looks the object up when it runs, by which time the static reference
    // is set.
    std::atexit([] { process_gpu_search().destroy_gpu_matcher(); });
    return *created;
  }();
  return search;
}

}  // namespace

bool gpu_terrain_search(const u128* descriptors, std::uint32_t descriptor_count,
                        const std::uint64_t* ranges, std::uint32_t range_count, const Query& query,
                        std::uint32_t* result) {
  return process_gpu_search().search(descriptors, descriptor_count, ranges, range_count, query,
                                     result);
}

}  // namespace zn
