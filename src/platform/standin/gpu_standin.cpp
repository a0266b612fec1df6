#include "platform/standin/gpu_standin.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>

namespace zn::platform {
namespace {

constexpr std::uint32_t GROUP_LANES = 128;

}  // namespace

std::unique_ptr<GpuBackend> create_gpu_backend(std::string_view shader_source) {
  return std::make_unique<GpuMatcher>(std::string(shader_source));
}

GpuMatcher::GpuMatcher(std::string shader_source, StandinGpuFaults faults,
                       StandinGpuCounters* counters)
    : shader_source_(std::move(shader_source)), faults_(faults), counters_(counters) {}

bool GpuMatcher::fail(const char* step) {
  failed_step_ = step;
  return false;
}

bool GpuMatcher::init_gpu_matcher(const void* descriptors, std::uint32_t descriptor_count,
                                  const std::uint64_t* ranges, std::uint32_t range_count) {
  if (counters_) ++counters_->inits;
  if (faults_.device) return fail("device");
  // The emulation runs its own copy of the algorithm; it only checks that the source it
  // would compile is the one that declares the shader's entry point.
  if (faults_.compile || shader_source_.find("void main(") == std::string::npos) {
    return fail("compile");
  }
  if (faults_.shader) return fail("shader");
  // Buffers of size 0 cannot be created, as on the device.
  if (faults_.descriptor_buffer || descriptor_count == 0) return fail("descriptor buffer");
  features_.resize(std::size_t{descriptor_count} * 4);
  std::memcpy(features_.data(), descriptors, features_.size() * 4);
  if (faults_.range_buffer || range_count == 0) return fail("range buffer");
  ranges_.resize(std::size_t{range_count} * 2);
  std::memcpy(ranges_.data(), ranges, ranges_.size() * 4);
  if (faults_.query_buffer) return fail("query buffer");
  if (faults_.result_buffer) return fail("result buffer");
  result_.assign(range_count, 0);
  if (faults_.result_view) return fail("result view");
  if (faults_.staging_buffer) return fail("staging buffer");
  staging_.assign(range_count, 0);
  return true;
}

bool GpuMatcher::submit_query(const void* query, std::uint32_t range_count) {
  if (counters_) ++counters_->submits;
  if (faults_.submit) return false;
  std::memcpy(query_, query, sizeof query_);
  dispatch(range_count);
  std::copy(result_.begin(), result_.end(), staging_.begin());
  pending_still_drawing_ = faults_.still_drawing_reads;
  return true;
}

GpuReadback GpuMatcher::try_read_results(std::uint32_t* result, std::uint32_t range_count) {
  if (counters_) ++counters_->reads;
  if (faults_.map_error) return GpuReadback::failed;
  if (pending_still_drawing_ != 0) {
    if (pending_still_drawing_ > 0) --pending_still_drawing_;
    return GpuReadback::still_drawing;
  }
  std::memcpy(result, staging_.data(), std::size_t{range_count} * 4);
  return GpuReadback::ready;
}

void GpuMatcher::yield_processor() {
  if (counters_) ++counters_->yields;
  std::this_thread::yield();
}

// The shader, group by group: lanes stride through the range, then a tree reduction over
// the group's shared scores.
void GpuMatcher::dispatch(std::uint32_t groups) {
  const std::uint32_t* pattern = query_;
  const std::uint32_t* mask = query_ + 4;
  const auto polarity = static_cast<std::int32_t>(query_[8]);
  const std::uint32_t total = query_[9];
  std::uint32_t scores[GROUP_LANES];
  for (std::uint32_t g = 0; g < groups && g < result_.size(); ++g) {
    const std::uint32_t start = ranges_[2 * g];
    const std::uint32_t count = ranges_[2 * g + 1];
    for (std::uint32_t lane = 0; lane < GROUP_LANES; ++lane) {
      std::uint32_t best = 0xFFFFFFFF;
      for (std::uint32_t i = lane; i < count; i += GROUP_LANES) {
        // Out-of-bounds reads of a structured buffer answer zeros on the device.
        const std::size_t at = (std::size_t{start} + i) * 4;
        std::uint32_t d = 0;
        for (std::size_t c = 0; c < 4; ++c) {
          const std::uint32_t f = at < features_.size() ? features_[at + c] : 0;
          d += static_cast<std::uint32_t>(std::popcount((f ^ pattern[c]) & mask[c]));
        }
        const std::uint32_t error =
            polarity == 1 ? d : (polarity == -1 ? total - d : std::min(d, total - d));
        best = std::min(best, (error << 24) | i);
      }
      scores[lane] = best;
    }
    for (std::uint32_t k = GROUP_LANES / 2; k > 0; k >>= 1) {
      for (std::uint32_t lane = 0; lane < k; ++lane)
        scores[lane] = std::min(scores[lane], scores[lane + k]);
    }
    result_[g] = scores[0];
  }
}

}  // namespace zn::platform
