// The control block shared by the user interface and the vision thread: what the user has
// chosen, the stop flag, and the vision thread's parker for waking it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/parker.hpp"
#include "platform/desktop.hpp"

namespace zn {

struct ControlSelection {
  std::optional<std::string> current_route_id;
  std::optional<std::string> manual_route_id;
  bool overlay_visible = true;
};

class SharedControl {
 public:
  explicit SharedControl(platform::WindowHandle panel_window = 0) : panel_window_(panel_window) {}

  // The user interface's side: store the choice, then flag it and wake the loop.
  void publish_selection(ControlSelection selection);
  ControlSelection selection() const;

  // Set once, by the vision thread as its first action; later calls keep the first.
  void set_worker_thread(std::shared_ptr<Parker> parker);
  // Unparks the vision thread when it has registered itself.
  void wake_worker() const;

  platform::WindowHandle panel_window() const { return panel_window_; }

  void request_stop() { stop_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const { return stop_.load(std::memory_order_relaxed); }

  // True once after every publish_selection.
  bool take_selection_changed() { return selection_changed_.exchange(false); }

 private:
  mutable std::mutex mutex_;
  ControlSelection selection_;
  // Guarded by mutex_: libstdc++'s atomic shared_ptr hides its lock from the thread sanitizer.
  std::shared_ptr<Parker> worker_thread_;
  const platform::WindowHandle panel_window_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> selection_changed_{false};
};

}  // namespace zn
