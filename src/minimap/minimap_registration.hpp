// The minimap registration thread: it serves the minimap session's jobs one at a time, first
// in the Tab-map context, then in each candidate template, answers each job at most once and
// learns landmarks after a delivered answer. Jobs of an epoch the session has left get no
// answer.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "core/match_candidate.hpp"
#include "minimap/landmark_cache.hpp"
#include "minimap/minimap_job.hpp"
#include "minimap/tab_map_context.hpp"
#include "minimap/template_track_state.hpp"
#include "platform/file_system.hpp"

namespace zn {

// The landmark cache folder; none when the system has no application data folder.
using LandmarkFolder = std::optional<std::string>;

// The stages the thread runs and the clock it reads; tests and later stages replace them.
struct MinimapRegistrationStages {
  std::function<MatchCandidate(const MinimapJob&, const TabMapContext&)> tab_map_stage;
  // Registration in each candidate's track state and the choice between templates; kind
  // none when nothing was chosen. Gives up when the epoch moves away from the job's.
  std::function<MatchCandidate(const MinimapJob&, std::vector<TemplateTrackState>&, const JobEpoch&,
                               MonotonicInstant now)>
      per_template_stage;
  // After a delivered per-template reply; chosen is kind none when nothing was chosen.
  std::function<void(const MinimapJob&, const MatchCandidate& chosen,
                     std::vector<TemplateTrackState>&, MonotonicInstant now, platform::FileSystem&)>
      learn;
  std::function<MonotonicInstant()> now;
  platform::FileSystem* files = nullptr;  // landmark loading and learning
};

// The Tab-map stage, the per-template stage, landmark learning, the system clock and file
// system.
MinimapRegistrationStages default_minimap_registration_stages();

// The thread's state between jobs.
class MinimapRegistrar {
 public:
  MinimapRegistrar(LandmarkFolder folder, std::shared_ptr<const JobEpoch> epoch,
                   MinimapRegistrationStages stages = default_minimap_registration_stages());

  // One job: answered, or dropped unanswered when stale.
  void serve(MinimapJob job);

  const std::vector<TemplateTrackState>& track_states() const { return states_; }

 private:
  void rebuild_track_states(const MinimapJob& job);
  bool is_current(const MinimapJob& job) const;

  LandmarkFolder folder_;
  std::shared_ptr<const JobEpoch> epoch_;
  MinimapRegistrationStages stages_;
  std::vector<TemplateTrackState> states_;
  std::uint64_t last_seen_epoch_ = 0;
  LandmarkCache landmark_cache_;
};

// The thread body: serves jobs until every sender of the queue is gone.
void run_minimap_registration(
    Receiver<MinimapJob> jobs, LandmarkFolder folder, std::shared_ptr<const JobEpoch> epoch,
    MinimapRegistrationStages stages = default_minimap_registration_stages());

inline constexpr const char* MINIMAP_REGISTRATION_START_FAILED = "start minimap registration";

// Starts "zn-minimap-registration", detached, and answers the sending half of its job queue
// (capacity 1); dropping it ends the thread after the job in progress. Without a thread, the
// message the vision thread ends with.
[[nodiscard]] std::expected<Sender<MinimapJob>, const char*> start_minimap_registration(
    LandmarkFolder folder, std::shared_ptr<const JobEpoch> epoch,
    MinimapRegistrationStages stages = default_minimap_registration_stages());

}  // namespace zn
