// System error codes and the system's words for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zn::platform {

// A Win32 error code (GetLastError); the Linux stand-in's file system gives errno values.
using SystemErrorCode = std::uint32_t;

// The system's description of the code without trailing white space; none when it has none.
std::optional<std::string> system_error_description(SystemErrorCode code);

}  // namespace zn::platform
