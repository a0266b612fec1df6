// Windows answers for the processor count, the memory status and the environment.
#include <windows.h>

#include <vector>

#include "platform/cpu_system.hpp"
#include "platform/win32/wide_text.hpp"

namespace zn::platform {

std::uint32_t system_logical_processor_count() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

std::optional<MemoryStatus> system_memory_status() {
  MEMORYSTATUSEX status{};
  status.dwLength = 64;
  static_assert(sizeof(MEMORYSTATUSEX) == 64);
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return MemoryStatus{status.ullTotalPhys, status.ullAvailPhys, status.ullAvailPageFile};
}

std::optional<std::string> system_environment_variable(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  // The size includes the terminating NUL, so a set but empty variable answers 1.
  const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::vector<wchar_t> buffer(needed);
  const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), needed);
  if (got >= needed) return std::nullopt;  // changed between the two calls
  return from_wide(std::wstring_view(buffer.data(), got));
}

}  // namespace zn::platform
