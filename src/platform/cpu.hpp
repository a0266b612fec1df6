// What the processor, the memory manager and the environment tell us.
// Tests replace any of these answers with ScopedSystemOverrides.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zn::platform {

struct CpuFeatures {
  bool avx2 = false;  // includes the operating system saving the YMM state
  bool fma = false;
  bool popcnt = false;
};

// The three fields of the memory status that the low-power decision reads, in bytes.
struct MemoryStatus {
  std::uint64_t total_phys = 0;
  std::uint64_t avail_phys = 0;
  std::uint64_t avail_page_file = 0;
};

CpuFeatures cpu_features();
// 0 when unknown.
std::uint32_t logical_processor_count();
// None when the system call fails.
std::optional<MemoryStatus> memory_status();
// None when the variable is not set or is not valid text.
std::optional<std::string> environment_variable(const std::string& name);

// Answers that replace the system's while a ScopedSystemOverrides lives. Unset fields
// fall through to the system.
struct SystemOverrides {
  std::optional<bool> avx2;
  std::optional<bool> fma;
  std::optional<bool> popcnt;
  std::optional<std::uint32_t> logical_processors;
  // Outer optional: overridden or not; inner: the call's answer (none = the call fails).
  std::optional<std::optional<MemoryStatus>> memory;
  // Variables listed here answer with the mapped value (none = not set).
  std::map<std::string, std::optional<std::string>> environment;
};

// Installs overrides for the whole process until destroyed, then restores the previous
// ones. Meant for tests, which run one at a time; nest them freely.
class ScopedSystemOverrides {
 public:
  explicit ScopedSystemOverrides(SystemOverrides overrides);
  ~ScopedSystemOverrides();
  ScopedSystemOverrides(const ScopedSystemOverrides&) = delete;
  ScopedSystemOverrides& operator=(const ScopedSystemOverrides&) = delete;

 private:
  SystemOverrides overrides_;
  const SystemOverrides* previous_;
};

}  // namespace zn::platform
