#include "vision/shared_control.hpp"

#include <utility>

namespace zn {

void SharedControl::publish_selection(ControlSelection selection) {
  {
    std::lock_guard lock(mutex_);
    selection_ = std::move(selection);
  }
  selection_changed_.store(true);
  wake_worker();
}

ControlSelection SharedControl::selection() const {
  std::lock_guard lock(mutex_);
  return selection_;
}

void SharedControl::set_worker_thread(std::shared_ptr<Parker> parker) {
  std::lock_guard lock(mutex_);
  if (!worker_thread_) worker_thread_ = std::move(parker);
}

void SharedControl::wake_worker() const {
  std::shared_ptr<Parker> parker;
  {
    std::lock_guard lock(mutex_);
    parker = worker_thread_;
  }
  if (parker) parker->unpark();
}

}  // namespace zn
