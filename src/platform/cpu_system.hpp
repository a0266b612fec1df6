// The system's own answers, one definition per platform side.
#pragma once

#include "platform/cpu.hpp"

namespace zn::platform {

CpuFeatures system_cpu_features();
std::uint32_t system_logical_processor_count();
std::optional<MemoryStatus> system_memory_status();
std::optional<std::string> system_environment_variable(const std::string& name);

}  // namespace zn::platform
