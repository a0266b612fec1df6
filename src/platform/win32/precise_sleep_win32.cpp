#include <windows.h>

#include "platform/precise_sleep.hpp"

namespace zn::platform {
namespace {

// Not in every mingw-w64 synchapi.h; Windows 10 1803 and later.
constexpr DWORD HIGH_RESOLUTION_TIMER = 0x00000002;

}  // namespace

void sleep_precisely(std::uint32_t milliseconds) {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION_TIMER, TIMER_ALL_ACCESS);
  if (timer == nullptr) {
    Sleep(milliseconds);
    return;
  }
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10'000;  // relative, in 100 ns units
  if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(timer, INFINITE);
  } else {
    Sleep(milliseconds);
  }
  CloseHandle(timer);
}

}  // namespace zn::platform
