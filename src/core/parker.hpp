// Sleeping until woken: a thread parks with a time-out, others unpark it. One wake is
// remembered, so an unpark that comes before the park makes that park return at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zn {

class Parker {
 public:
  // Returns when unparked (true) or after the time-out (false); consumes the wake.
  bool park_for(std::chrono::steady_clock::duration timeout);
  void unpark();

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_pending_ = false;
};

// The calling thread's parker; other threads keep the handle to wake it.
std::shared_ptr<Parker> current_thread_parker();

}  // namespace zn
