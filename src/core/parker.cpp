#include "core/parker.hpp"

#include "platform/thread_exit.hpp"

namespace zn {

bool Parker::park_for(std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  const bool woken = woken_.wait_for(lock, timeout, [&] { return wake_pending_; });
  wake_pending_ = false;
  return woken;
}

void Parker::unpark() {
  {
    std::lock_guard lock(mutex_);
    wake_pending_ = true;
  }
  woken_.notify_one();
}

std::shared_ptr<Parker> current_thread_parker() {
  thread_local std::shared_ptr<Parker>* parker = nullptr;
  if (parker == nullptr) {
    parker =
        platform::adopt_for_this_thread(new std::shared_ptr<Parker>(std::make_shared<Parker>()));
  }
  return *parker;
}

}  // namespace zn
