// A processor emulation of the graphics device: the same steps and buffers as the real one,
// with the compute shader's algorithm run group by group (128 lanes, shared-memory tree
// reduction). Tests inject failures at each step and count what reached the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu.hpp"

namespace zn::platform {

struct StandinGpuFaults {
  bool device = false;
  bool compile = false;
  bool shader = false;
  bool descriptor_buffer = false;
  bool range_buffer = false;
  bool query_buffer = false;
  bool result_buffer = false;
  bool result_view = false;
  bool staging_buffer = false;
  bool submit = false;
  bool map_error = false;
  // Reads that answer "still drawing" after each submit; negative: forever.
  int still_drawing_reads = 0;
};

struct StandinGpuCounters {
  int inits = 0;
  int submits = 0;
  int reads = 0;
  int yields = 0;
};

class GpuMatcher final : public GpuBackend {
 public:
  GpuMatcher(std::string shader_source, StandinGpuFaults faults = {},
             StandinGpuCounters* counters = nullptr);

  bool init_gpu_matcher(const void* descriptors, std::uint32_t descriptor_count,
                        const std::uint64_t* ranges, std::uint32_t range_count) override;
  bool submit_query(const void* query, std::uint32_t range_count) override;
  GpuReadback try_read_results(std::uint32_t* result, std::uint32_t range_count) override;
  void yield_processor() override;
  std::string_view failed_step() const override { return failed_step_; }

 private:
  bool fail(const char* step);
  void dispatch(std::uint32_t groups);

  std::string shader_source_;
  StandinGpuFaults faults_;
  StandinGpuCounters* counters_;
  std::string failed_step_;
  // The device's copies of the immutable buffers and of the constant buffer.
  std::vector<std::uint32_t> features_;  // four 32-bit components per descriptor
  std::vector<std::uint32_t> ranges_;    // start, count per range
  std::uint32_t query_[12] = {};
  std::vector<std::uint32_t> result_;
  std::vector<std::uint32_t> staging_;
  int pending_still_drawing_ = 0;
};

}  // namespace zn::platform
