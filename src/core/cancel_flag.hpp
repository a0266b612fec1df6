// The give-up signal of one Tab-map request, shared by every search that runs for it.
#pragma once

#include <atomic>
#include <memory>

namespace zn {

// Copies share one flag. It starts false, may only be set, and is never cleared.
class CancelFlag {
 public:
  CancelFlag() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const { flag_->store(true, std::memory_order_release); }
  bool is_cancelled() const { return flag_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace zn
