// Handle moves and the destruction rule, shared by both sides.
#include <cstdlib>
#include <utility>

#include "platform/threads.hpp"

namespace zn::platform {

NamedThread::NamedThread(NamedThread&& other) noexcept
    : native_(std::exchange(other.native_, 0)) {}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
  // Like std::thread: dropping a running thread is a programming error.
  if (joinable()) std::abort();
  native_ = std::exchange(other.native_, 0);
  return *this;
}

NamedThread::~NamedThread() {
  if (joinable()) std::abort();
}

}  // namespace zn::platform
