#include <chrono>
#include <thread>

#include "platform/precise_sleep.hpp"

namespace zn::platform {

void sleep_precisely(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zn::platform
