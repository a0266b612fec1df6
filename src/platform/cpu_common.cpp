// The override layer shared by both sides; each side supplies the system_* answers.
#include "platform/cpu.hpp"

#include <atomic>

#include "platform/cpu_system.hpp"

namespace zn::platform {
namespace {

std::atomic<const SystemOverrides*> active_overrides{nullptr};

}  // namespace

ScopedSystemOverrides::ScopedSystemOverrides(SystemOverrides overrides)
    : overrides_(std::move(overrides)), previous_(active_overrides.load()) {
  active_overrides.store(&overrides_);
}

ScopedSystemOverrides::~ScopedSystemOverrides() { active_overrides.store(previous_); }

CpuFeatures cpu_features() {
  static const CpuFeatures detected = system_cpu_features();
  CpuFeatures features = detected;
  if (const SystemOverrides* o = active_overrides.load(std::memory_order_acquire)) {
    features.avx2 = o->avx2.value_or(features.avx2);
    features.fma = o->fma.value_or(features.fma);
    features.popcnt = o->popcnt.value_or(features.popcnt);
  }
  return features;
}

std::uint32_t logical_processor_count() {
  if (const SystemOverrides* o = active_overrides.load(std::memory_order_acquire);
      o && o->logical_processors) {
    return *o->logical_processors;
  }
  return system_logical_processor_count();
}

std::optional<MemoryStatus> memory_status() {
  if (const SystemOverrides* o = active_overrides.load(std::memory_order_acquire); o && o->memory) {
    return *o->memory;
  }
  return system_memory_status();
}

std::optional<std::string> environment_variable(const std::string& name) {
  if (const SystemOverrides* o = active_overrides.load(std::memory_order_acquire)) {
    if (auto it = o->environment.find(name); it != o->environment.end()) return it->second;
  }
  return system_environment_variable(name);
}

}  // namespace zn::platform
