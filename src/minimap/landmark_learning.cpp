#include "minimap/landmark_learning.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "core/template_set.hpp"
#include "minimap/minimap_matching.hpp"
#include "minimap/template_geometry.hpp"

namespace zn {
namespace {

constexpr float HINT_AGREEMENT = 0.24f;
constexpr float PREVIOUS_AGREEMENT = 0.22f;
constexpr float MIN_LEARNING_SCORE = 0.63f;
constexpr std::int32_t VERIFY_MARGIN = 2;
constexpr std::array<float, 1> VERIFY_SCALES{1.0f};
constexpr std::uint8_t COUNT_TO_WRITE = 3;
constexpr float NEAR_DISTANCE = 0.12f;
constexpr float NEAR_SPAN_RATIO = 0.08f;
constexpr std::size_t MAX_NEAR_LANDMARKS = 2;
constexpr float SAME_SPOT_DISTANCE = 0.035f;
constexpr float SAME_TERRAIN_CORRELATION = 0.84f;
constexpr float MIN_SELF_CORRELATION = 0.98f;

// Distance from the candidate to a point of its template, in widths of its minimap view.
float widths_from(const MatchCandidate& c, float x, float y) {
  return std::hypot((c.x - x) / c.scale, (c.y - y) / candidate_y_scale(c, template_set()));
}

bool has_position_in(const MatchCandidate& candidate, std::uint64_t template_index) {
  return candidate.kind != PlaneKind::none && candidate.template_index == template_index;
}

bool hint_agrees(const LearningJob& job, const MatchCandidate& c) {
  if (!job.hint) return false;
  const NormRect& bounds = template_at(c.template_index).bounds;
  return widths_from(c, (job.hint->x - bounds.x) / bounds.width,
                     (job.hint->y - bounds.y) / bounds.height) <= HINT_AGREEMENT;
}

bool previous_agrees(const LearningJob& job, const LearningTrack& track, const MatchCandidate& c) {
  const MatchCandidate& learned = track.learned;
  const MatchCandidate& fix = job.current_fix;
  return track.learning_count != 0 && has_position_in(learned, c.template_index) &&
         widths_from(c, learned.x, learned.y) < PREVIOUS_AGREEMENT &&
         has_position_in(fix, c.template_index) &&
         widths_from(c, fix.x, fix.y) < PREVIOUS_AGREEMENT;
}

// The minimap registered again in the template's luminance plane, close around c.
std::optional<MatchCandidate> verified(const LearningJob& job, const MatchCandidate& c) {
  MatchCandidate luminance = c;
  luminance.kind = PlaneKind::luminance;
  const MatchCandidate v = refine_minimap_candidate(job.minimap, luminance, VERIFY_MARGIN,
                                                    VERIFY_SCALES, POLARITY_EITHER);
  if (v.kind == PlaneKind::none || !(v.score >= MIN_LEARNING_SCORE) ||
      v.template_index != c.template_index || !(widths_from(c, v.x, v.y) < PREVIOUS_AGREEMENT)) {
    return std::nullopt;
  }
  return v;
}

// Whether the place, or terrain like it, is already held among the landmarks near it.
bool already_known(const std::vector<StoredLandmark>& landmarks, const MatchCandidate& v,
                   const LandmarkDescriptor& descriptor) {
  std::size_t near = 0;
  for (const StoredLandmark& landmark : landmarks) {
    const float distance = widths_from(v, landmark.cx, landmark.cy);
    if (!(distance < NEAR_DISTANCE &&
          std::fabs(landmark.span / v.scale - 1.0f) < NEAR_SPAN_RATIO)) {
      continue;
    }
    if (++near > MAX_NEAR_LANDMARKS || distance < SAME_SPOT_DISTANCE ||
        compare_landmark_descriptors(descriptor, landmark.terrain) > SAME_TERRAIN_CORRELATION) {
      return true;
    }
  }
  return false;
}

}  // namespace

void learn_landmark(const LearningJob& job, const MatchCandidate& chosen,
                    std::span<const LearningTrack> tracks,
                    std::chrono::steady_clock::time_point now, platform::FileSystem& files) {
  if (chosen.kind == PlaneKind::none || now - job.sent_at >= LEARNING_JOB_AGE_LIMIT) {
    for (const LearningTrack& track : tracks) track.learning_count = 0;
    return;
  }
  const LearningTrack* found = nullptr;
  for (const LearningTrack& track : tracks) {
    if (track.landmarks.template_index == chosen.template_index) {
      found = &track;
      break;
    }
  }
  if (found == nullptr) return;
  const LearningTrack& track = *found;
  const bool previous = previous_agrees(job, track, chosen);
  const std::optional<MatchCandidate> v =
      (previous || hint_agrees(job, chosen)) && chosen.score >= MIN_LEARNING_SCORE
          ? verified(job, chosen)
          : std::nullopt;
  if (!v) {
    track.learning_count = 0;
    return;
  }
  track.learning_count =
      previous ? static_cast<std::uint8_t>(std::min(track.learning_count + 1, 255)) : 1;
  track.learned = *v;

  TemplateLandmarks& record = track.landmarks;
  if (track.learning_count < COUNT_TO_WRITE || !record.folder ||
      record.landmarks.size() >= MAX_LANDMARKS) {
    return;
  }
  const LandmarkDescriptor descriptor = make_landmark_descriptor(job.minimap);
  if (already_known(record.landmarks, *v, descriptor) ||
      compare_landmark_descriptors(descriptor, descriptor) < MIN_SELF_CORRELATION) {
    return;
  }
  const StoredLandmark landmark{descriptor, v->x, v->y, v->scale};
  if (write_landmark(files, *record.folder, landmark)) record.landmarks.push_back(landmark);
}

}  // namespace zn
