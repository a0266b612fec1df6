// gpu_terrain_search: the descriptor index search on the graphics processor. One device per
// process, bound to the first call's arrays; any failure turns the path off for good, and
// callers search on the processor instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/terrain_query.hpp"
#include "platform/gpu.hpp"

namespace zn {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds GPU_READBACK_DEADLINE{4};

// Submits one query and polls the copy-back without blocking, for at most 4 ms.
bool run_gpu_query(platform::GpuBackend& backend, const Query& query, std::uint32_t range_count,
                   std::uint32_t* result, const SteadyClock& now);

// The state behind gpu_terrain_search; the process has one, tests make their own.
class GpuSearch {
 public:
  using BackendFactory = std::function<std::unique_ptr<platform::GpuBackend>()>;
  GpuSearch(BackendFactory make_backend, SteadyClock now);

  // True when result (range_count words) was filled.
  bool search(const u128* descriptors, std::uint32_t descriptor_count, const std::uint64_t* ranges,
              std::uint32_t range_count, const Query& query, std::uint32_t* result);
  // destroy_gpu_matcher: releases the device; later searches answer false.
  void destroy_gpu_matcher();

 private:
  BackendFactory make_backend_;
  SteadyClock now_;
  std::mutex mutex_;
  bool created_ = false;
  const u128* first_descriptors_ = nullptr;
  std::uint32_t first_range_count_ = 0;
  bool ready_ = false;
  std::unique_ptr<platform::GpuBackend> backend_;
};

bool gpu_terrain_search(const u128* descriptors, std::uint32_t descriptor_count,
                        const std::uint64_t* ranges, std::uint32_t range_count, const Query& query,
                        std::uint32_t* result);

// The compute shader source carried in the program.
std::string_view terrain_search_shader_source();

}  // namespace zn
