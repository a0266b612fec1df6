// The hand-over of snapshots from the vision thread to the user interface: at most one
// waiting, a newer one replacing it, and one "snapshot ready" message per filled slot.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "vision/worker_snapshot.hpp"

namespace zn {

inline constexpr unsigned SNAPSHOT_READY_MESSAGE = 0x8001;  // WM_APP + 1

class SnapshotSlot {
 public:
  // notify_empty runs, under the lock, when the slot was empty, so that at most one message
  // is outstanding.
  void store(WorkerSnapshot snapshot, const std::function<void()>& notify_empty);
  // Leaves the slot empty.
  std::optional<WorkerSnapshot> take();

 private:
  std::mutex mutex_;
  std::optional<WorkerSnapshot> snapshot_;
};

// Stores the snapshot unless it shows the same as the last one published (false then);
// notify runs when it went into an empty slot.
bool publish_snapshot(const WorkerSnapshot& snapshot, SnapshotSlot& slot,
                      const std::function<void()>& notify,
                      std::optional<WorkerSnapshot>& last_published);

}  // namespace zn
