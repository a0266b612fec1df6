#include "vision/snapshot_slot.hpp"

#include <utility>

namespace zn {

void SnapshotSlot::store(WorkerSnapshot snapshot, const std::function<void()>& notify_empty) {
  std::lock_guard lock(mutex_);
  const bool was_empty = !snapshot_.has_value();
  snapshot_ = std::move(snapshot);
  if (was_empty && notify_empty) notify_empty();
}

std::optional<WorkerSnapshot> SnapshotSlot::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(snapshot_, std::nullopt);
}

bool publish_snapshot(const WorkerSnapshot& snapshot, SnapshotSlot& slot,
                      const std::function<void()>& notify,
                      std::optional<WorkerSnapshot>& last_published) {
  if (last_published && same_shown_content(*last_published, snapshot)) return false;
  slot.store(snapshot, notify);
  last_published = snapshot;
  return true;
}

}  // namespace zn
