// The vision thread "zn-auto-vision": it starts the two registration threads, runs the
// vision loop until shutdown asks it to stop, and lets go of their queues, which ends them.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/template_set.hpp"
#include "minimap/minimap_registration.hpp"
#include "platform/threads.hpp"
#include "tabmap/tab_registration.hpp"
#include "vision/shared_control.hpp"
#include "vision/snapshot_slot.hpp"
#include "vision/vision_loop.hpp"

namespace zn {

inline constexpr char VISION_THREAD_NAME[] = "zn-auto-vision";

// How the registration threads are started; tests start their own. A Tab-map thread that
// cannot start is an internal error inside its starter; a minimap thread that cannot start
// is reported here and ends the vision thread with that reason.
struct RegistrationStarters {
  std::function<Sender<TabRegistrationRequest>(std::shared_ptr<Parker> vision)> tab;
  std::function<std::expected<Sender<MinimapJob>, const char*>(
      LandmarkFolder folder, std::shared_ptr<const JobEpoch> epoch)>
      minimap;
};

RegistrationStarters live_registration_starters();

// The thread body. Returns after a stop, or at once with the reason when the minimap
// registration thread could not be started.
std::optional<std::string> run_vision_worker(std::shared_ptr<SharedControl> control,
                                             LandmarkFolder landmark_folder,
                                             std::shared_ptr<SnapshotSlot> slot,
                                             platform::WindowHandle panel_window);
std::optional<std::string> run_vision_worker(std::shared_ptr<SharedControl> control,
                                             LandmarkFolder landmark_folder,
                                             std::shared_ptr<SnapshotSlot> slot, VisionDeps deps,
                                             const RegistrationStarters& starters,
                                             const TemplateSet& templates);

// Starts "zn-auto-vision" with a 2 MiB stack; none when the system cannot create it.
std::optional<platform::NamedThread> spawn_vision_thread(std::shared_ptr<SharedControl> control,
                                                         LandmarkFolder landmark_folder,
                                                         std::shared_ptr<SnapshotSlot> slot,
                                                         platform::WindowHandle panel_window);

}  // namespace zn
