// Stops the process on data carried by the system that does not match itself.
#pragma once

namespace zn {

// Prints the fixed message to standard error, then aborts.
[[noreturn]] void internal_error(const char* message);

}  // namespace zn
