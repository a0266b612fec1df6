// Short waits that end close to the asked time.
#pragma once

#include <cstdint>

namespace zn::platform {

// A high-resolution timer where the system has one, else the ordinary sleep.
void sleep_precisely(std::uint32_t milliseconds);

}  // namespace zn::platform
