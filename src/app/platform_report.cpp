// Prints what the platform layer sees and what the low-power decision makes of it.
#include <cstdio>

#include "core/low_power.hpp"
#include "platform/cpu.hpp"

namespace {

const char* yes_no(bool value) { return value ? "yes" : "no"; }

double gib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0); }

}  // namespace

int main() {
  using namespace zn;
  const platform::CpuFeatures features = platform::cpu_features();
  std::printf("processor features: AVX2 %s, FMA %s, POPCNT %s\n", yes_no(features.avx2),
              yes_no(features.fma), yes_no(features.popcnt));
  std::printf("logical processors: %u\n", platform::logical_processor_count());
  if (const auto memory = platform::memory_status()) {
    std::printf("memory: total %.2f GiB, available %.2f GiB, page file available %.2f GiB\n",
                gib(memory->total_phys), gib(memory->avail_phys), gib(memory->avail_page_file));
  } else {
    std::printf("memory: status unavailable\n");
  }
  const auto variable = platform::environment_variable(LOW_MEMORY_VARIABLE);
  std::printf("%s: %s\n", LOW_MEMORY_VARIABLE, variable ? variable->c_str() : "(not set)");

  PowerState& state = power_state();
  std::printf("low-power mode: %s (%s)\n", yes_no(state.low_power_mode()),
              describe(state.low_power_reason()));
  std::printf("memory pressure: %s\n", yes_no(state.memory_pressure()));
  std::printf("reduced mode: %s\n", yes_no(state.reduced_mode()));
  return 0;
}
