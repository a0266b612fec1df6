// Linux answers for the processor count, the memory status and the environment.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/cpu_system.hpp"

namespace zn::platform {

std::uint32_t system_logical_processor_count() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// The closest equivalents of the Windows record, from /proc/meminfo:
//   total physical     = MemTotal
//   available physical = MemAvailable
//   available page file: Windows counts the commit limit (RAM plus page file) less what is
//   committed, so we take CommitLimit - Committed_AS (0 when overcommitted).
std::optional<MemoryStatus> system_memory_status() {
  std::ifstream in("/proc/meminfo");
  if (!in) return std::nullopt;
  std::optional<std::uint64_t> total, avail, limit, committed;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t kib = 0;
    if (!(fields >> key >> kib)) continue;
    const std::uint64_t bytes = kib * 1024;
    if (key == "MemTotal:")
      total = bytes;
    else if (key == "MemAvailable:")
      avail = bytes;
    else if (key == "CommitLimit:")
      limit = bytes;
    else if (key == "Committed_AS:")
      committed = bytes;
  }
  if (!total || !avail || !limit || !committed) return std::nullopt;
  return MemoryStatus{*total, *avail, *limit > *committed ? *limit - *committed : 0};
}

std::optional<std::string> system_environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace zn::platform
