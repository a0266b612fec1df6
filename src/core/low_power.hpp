// Low-power mode and memory pressure: two process-wide flags that make the system do less
// work on small or loaded machines. Readers ask reduced_mode() each time they decide and
// never keep the answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/cpu.hpp"

namespace zn {

inline constexpr std::uint64_t MEMORY_PRESSURE_TOTAL_PHYS_MAX = 8'589'934'592;       // at most
inline constexpr std::uint64_t MEMORY_PRESSURE_AVAIL_PHYS_MIN = 1'610'612'736;       // under
inline constexpr std::uint64_t MEMORY_PRESSURE_AVAIL_PAGE_FILE_MIN = 1'073'741'824;  // under
inline constexpr const char* LOW_MEMORY_VARIABLE = "ZENTH_LOW_MEMORY";

// Why the machine runs in low-power mode; the first rule that holds wins.
enum class LowPowerReason : std::uint8_t { none, no_avx2, few_processors, low_memory_variable };

bool is_memory_pressure(const platform::MemoryStatus& status);
// The processor and environment rules, evaluated now against the platform layer.
LowPowerReason evaluate_low_power_rules();
const char* describe(LowPowerReason reason);

// The two flags. One instance serves the process; tests install their own with
// ScopedPowerState so that a decision or a set flag never leaks into other tests.
class PowerState {
 public:
  // LOW_POWER_MODE, decided on first use by detect_low_power_mode.
  bool low_power_mode() {
    if (!decided_.load(std::memory_order_acquire)) decide();
    return LOW_POWER_MODE.load(std::memory_order_relaxed);
  }
  bool reduced_mode() {
    // The once-check and two byte loads.
    return low_power_mode() || MEMORY_PRESSURE.load(std::memory_order_relaxed);
  }
  bool memory_pressure() const { return MEMORY_PRESSURE.load(std::memory_order_relaxed); }
  // Only ever moves the flag to true.
  void set_memory_pressure() { MEMORY_PRESSURE.store(true, std::memory_order_relaxed); }
  void check_memory_pressure();
  // The memory test, then the processor and environment rules.
  LowPowerReason detect_low_power_mode();
  // The reason behind LOW_POWER_MODE (deciding it first if needed).
  LowPowerReason low_power_reason() {
    low_power_mode();
    return reason_;
  }

 private:
  void decide();

  std::atomic<bool> decided_{false};
  std::atomic<bool> LOW_POWER_MODE{false};
  std::atomic<bool> MEMORY_PRESSURE{false};
  LowPowerReason reason_ = LowPowerReason::none;  // written once, before decided_
  std::once_flag once_;
};

// The instance in use: the process's own unless a ScopedPowerState is alive.
PowerState& power_state();

class ScopedPowerState {
 public:
  ScopedPowerState();
  ~ScopedPowerState();
  ScopedPowerState(const ScopedPowerState&) = delete;
  ScopedPowerState& operator=(const ScopedPowerState&) = delete;
  PowerState& state() { return state_; }

 private:
  PowerState state_;
  PowerState* previous_;
};

bool reduced_mode();
// Runs the memory test once; sets MEMORY_PRESSURE when a threshold is met, never clears it.
void check_memory_pressure();
// For the setters outside the memory test (capture and window set-up out of memory).
void set_memory_pressure();
// The initialiser of LOW_POWER_MODE: runs the memory test, then the processor and
// environment rules.
bool detect_low_power_mode();

}  // namespace zn
