// The graphics processor's side of the terrain descriptor search: a device bound to one
// descriptor index that runs the compute shader over all its ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace zn::platform {

enum class GpuReadback : std::uint8_t { ready, still_drawing, failed };

class GpuBackend {
 public:
  virtual ~GpuBackend() = default;
  // Device, compiled shader, buffers and bindings for 16-byte descriptors and 8-byte ranges
  // (start, count); false on any failure.
  virtual bool init_gpu_matcher(const void* descriptors, std::uint32_t descriptor_count,
                                const std::uint64_t* ranges, std::uint32_t range_count) = 0;
  // Uploads the 48-byte query, runs one group per range and starts the copy-back.
  virtual bool submit_query(const void* query, std::uint32_t range_count) = 0;
  // One attempt to read the range words back without waiting.
  virtual GpuReadback try_read_results(std::uint32_t* result, std::uint32_t range_count) = 0;
  // Gives the processor away while the copy-back is still on its way.
  virtual void yield_processor() = 0;
  // For diagnostics and tests: the initialisation step that failed, empty if none.
  virtual std::string_view failed_step() const = 0;
};

// The system's device, running the given compute shader source (entry "main"):
// Direct3D 11 on Windows, a processor emulation of the same shader elsewhere.
std::unique_ptr<GpuBackend> create_gpu_backend(std::string_view shader_source);

}  // namespace zn::platform
