/*
 * A detached worker takes jobs from a bounded queue and passes them one by one to a registrar,
 * which keeps a track state per candidate template from job to job. A new epoch rebuilds these
 * states, with landmarks passing through an in-memory cache so that they outlive the change. The
 * Tab-map stage goes first and its success ends the job; otherwise the per-template stage chooses,
 * and learning follows a delivered reply. The epoch is read before the work starts and again after
 * the per-template stage, because the session may have moved on meanwhile.
 */
#include "minimap/minimap_registration.hpp"

#include <algorithm>
#include <utility>

#include "core/internal_error.hpp"
#include "core/template_set.hpp"
#include "minimap/landmark_learning.hpp"
#include "minimap/tab_map_stage.hpp"
#include "minimap/template_geometry.hpp"
#include "minimap/template_registration.hpp"
#include "platform/threads.hpp"

namespace zn {
namespace {

constexpr std::size_t JOB_QUEUE_CAPACITY = 1;
constexpr float HINT_MIN = -0.15f;  // template units, ends included
constexpr float HINT_MAX = 1.15f;

// A NaN coordinate fails these comparisons and so counts as out of range.
bool hint_in_range(Point h) {
  return h.x >= HINT_MIN && h.x <= HINT_MAX && h.y >= HINT_MIN && h.y <= HINT_MAX;
}

}  // namespace

MinimapRegistrationStages default_minimap_registration_stages() {
  MinimapRegistrationStages stages;
  stages.tab_map_stage = run_tab_map_stage;
  stages.per_template_stage = [](const MinimapJob& job, std::vector<TemplateTrackState>& states,
                                 const JobEpoch& epoch, MonotonicInstant now) {
    return choose_between_templates(register_in_templates(job, states, epoch, now));
  };
  stages.learn = [](const MinimapJob& job, const MatchCandidate& chosen,
                    std::vector<TemplateTrackState>& states, MonotonicInstant now,
                    platform::FileSystem& files) {
    // The tracks hold references into the states, so the vector must not grow or shrink until
    // learning returns.
    const std::vector<LearningTrack> tracks = learning_tracks(states);
    learn_landmark({job.minimap, job.sent_at, job.hint, job.current_fix}, chosen, tracks, now,
                   files);
  };
  stages.now = [] { return std::chrono::steady_clock::now(); };
  stages.files = &platform::system_file_system();
  return stages;
}

MinimapRegistrar::MinimapRegistrar(LandmarkFolder folder, std::shared_ptr<const JobEpoch> epoch,
                                   MinimapRegistrationStages stages)
    : folder_(std::move(folder)), epoch_(std::move(epoch)), stages_(std::move(stages)) {}

// Equality is tested, not order: a job is current just while the counter holds the very value its
// session took.
bool MinimapRegistrar::is_current(const MinimapJob& job) const {
  return job.epoch == epoch_->load();
}

// Landmarks go back to the cache before the states are cleared, or those learned since loading
// would be lost from memory. The new states start without the old hints and learning counts, even
// for a template that stays a candidate.
void MinimapRegistrar::rebuild_track_states(const MinimapJob& job) {
  for (TemplateTrackState& old : states_) {
    landmark_cache_.insert_or_assign(old.template_index, std::move(old.landmarks));
  }
  states_.clear();
  const MonotonicInstant now = stages_.now();
  for (const std::uint64_t t : job.candidates) {
    const TerrainTemplate& terrain = template_at(t);
    TemplateTrackState& state = states_.emplace_back();
    state.template_index = t;
    if (job.hint) {
      // The same whole-map hint lands elsewhere in each template's units; a template it misses by
      // more than the allowed margin gets no hint but is still a candidate.
      const Point h = whole_map_to_template(terrain, *job.hint);
      if (hint_in_range(h)) {
        state.hint = h;
        state.hint_time = now;
      }
    }
    state.landmarks = take_template_landmarks(landmark_cache_, *stages_.files, folder_, t);
  }
}

void MinimapRegistrar::serve(MinimapJob job) {
  if (!is_current(job)) return;
  // Sessions take their epoch as the old counter value plus one, so the initial 0 makes a first
  // job numbered 1 or higher build the states.
  if (job.epoch != last_seen_epoch_) {
    rebuild_track_states(job);
    last_seen_epoch_ = job.epoch;
  }
  const TabMapContext* context = job.tab_context.get();
  // The context is used just when its template is among the candidates; the job's handle keeps it
  // alive while the raw pointer is in use.
  if (context != nullptr &&
      std::ranges::find(job.candidates, context->template_index) != job.candidates.end()) {
    const MatchCandidate fix = stages_.tab_map_stage(job, *context);
    if (fix.kind != PlaneKind::none) {
      // A lost receiver only means the session has stopped waiting.
      (void)job.reply.try_send(MinimapAnswer{job.sent_at, fix, true});
      return;
    }
  }
  // This stage may outlast the session's interest, hence the second epoch test: a stale result is
  // neither sent nor learned from.
  const MatchCandidate chosen = stages_.per_template_stage(job, states_, *epoch_, stages_.now());
  if (!is_current(job)) return;
  MinimapReply reply;
  if (chosen.kind != PlaneKind::none) reply = MinimapAnswer{job.sent_at, chosen, false};
  // An empty reply is sent too, so that the session stops waiting, and learning also runs when
  // nothing was chosen.
  if (job.reply.try_send(reply)) stages_.learn(job, chosen, states_, stages_.now(), *stages_.files);
}

void run_minimap_registration(Receiver<MinimapJob> jobs, LandmarkFolder folder,
                              std::shared_ptr<const JobEpoch> epoch,
                              MinimapRegistrationStages stages) {
  MinimapRegistrar registrar(std::move(folder), std::move(epoch), std::move(stages));
  while (std::optional<MinimapJob> job = jobs.receive()) registrar.serve(std::move(*job));
}

std::expected<Sender<MinimapJob>, const char*> start_minimap_registration(
    LandmarkFolder folder, std::shared_ptr<const JobEpoch> epoch,
    MinimapRegistrationStages stages) {
  auto [sender, receiver] = make_bounded_channel<MinimapJob>(JOB_QUEUE_CAPACITY);
  auto body = [jobs = std::make_shared<Receiver<MinimapJob>>(std::move(receiver)),
               folder = std::move(folder), epoch = std::move(epoch),
               stages = std::move(stages)]() mutable noexcept {
    // The body is noexcept, so an exception that left it would end the program through
    // std::terminate; it is reported as an internal error instead.
    try {
      run_minimap_registration(std::move(*jobs), std::move(folder), std::move(epoch),
                               std::move(stages));
    } catch (...) {
      internal_error("minimap registration worker");
    }
  };
  std::optional<platform::NamedThread> thread = platform::start_named_thread(
      "zn-minimap-registration", platform::WORKER_STACK_RESERVATION, std::move(body));
  if (!thread) return std::unexpected(MINIMAP_REGISTRATION_START_FAILED);
  thread->detach();
  return std::move(sender);
}

}  // namespace zn
