#include "core/low_power.hpp"

namespace zn {
namespace {

// The process's instance is never destroyed, so detached threads may still ask it late in
// shutdown. The same rule holds for every process-wide lazy value in the program.
PowerState& process_power_state() {
  static PowerState& state = *new PowerState();
  return state;
}

std::atomic<PowerState*> current_power_state{nullptr};

}  // namespace

bool is_memory_pressure(const platform::MemoryStatus& status) {
  return status.total_phys <= MEMORY_PRESSURE_TOTAL_PHYS_MAX ||
         status.avail_phys < MEMORY_PRESSURE_AVAIL_PHYS_MIN ||
         status.avail_page_file < MEMORY_PRESSURE_AVAIL_PAGE_FILE_MIN;
}

LowPowerReason evaluate_low_power_rules() {
  if (!platform::cpu_features().avx2) return LowPowerReason::no_avx2;
  // 0 means unknown and skips the test.
  const std::uint32_t processors = platform::logical_processor_count();
  if (processors >= 1 && processors <= 4) return LowPowerReason::few_processors;
  if (platform::environment_variable(LOW_MEMORY_VARIABLE) == "1") {
    return LowPowerReason::low_memory_variable;
  }
  return LowPowerReason::none;
}

const char* describe(LowPowerReason reason) {
  switch (reason) {
    case LowPowerReason::none:
      return "full mode";
    case LowPowerReason::no_avx2:
      return "no AVX2";
    case LowPowerReason::few_processors:
      return "1 to 4 logical processors";
    case LowPowerReason::low_memory_variable:
      return "ZENTH_LOW_MEMORY=1";
  }
  return "unknown";
}

void PowerState::check_memory_pressure() {
  if (auto status = platform::memory_status(); status && is_memory_pressure(*status)) {
    set_memory_pressure();
  }
}

LowPowerReason PowerState::detect_low_power_mode() {
  // The memory test may only set MEMORY_PRESSURE; it does not enter the decision.
  check_memory_pressure();
  return evaluate_low_power_rules();
}

void PowerState::decide() {
  std::call_once(once_, [this] {
    reason_ = detect_low_power_mode();
    LOW_POWER_MODE.store(reason_ != LowPowerReason::none, std::memory_order_relaxed);
    decided_.store(true, std::memory_order_release);
  });
}

PowerState& power_state() {
  PowerState* current = current_power_state.load(std::memory_order_acquire);
  return current ? *current : process_power_state();
}

ScopedPowerState::ScopedPowerState() : previous_(current_power_state.load()) {
  current_power_state.store(&state_);
}

ScopedPowerState::~ScopedPowerState() { current_power_state.store(previous_); }

bool reduced_mode() { return power_state().reduced_mode(); }

void check_memory_pressure() { power_state().check_memory_pressure(); }

void set_memory_pressure() { power_state().set_memory_pressure(); }

bool detect_low_power_mode() {
  return power_state().detect_low_power_mode() != LowPowerReason::none;
}

}  // namespace zn
