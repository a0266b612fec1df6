// Learning landmarks: where several consecutive jobs register the minimap at the same place,
// the minimap's descriptor is stored with that place, on disk and in the template's record.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"
#include "minimap/landmark_cache.hpp"
#include "platform/file_system.hpp"

namespace zn {

inline constexpr auto LEARNING_JOB_AGE_LIMIT = std::chrono::milliseconds(180);

// What learning reads of a minimap job.
struct LearningJob {
  const RgbaImage& minimap;
  std::chrono::steady_clock::time_point sent_at;
  std::optional<Point> hint;   // whole-map units
  MatchCandidate current_fix;  // kind none: no fix
};

// What learning reads and updates of one template's track state.
struct LearningTrack {
  TemplateLandmarks& landmarks;
  MatchCandidate& learned;  // kind none: nothing learned yet
  std::uint8_t& learning_count;
};

// The learning views of track states that hold `landmarks`, `learned` and `learning_count`.
template <class TrackStates>
std::vector<LearningTrack> learning_tracks(TrackStates& states) {
  std::vector<LearningTrack> tracks;
  for (auto& state : states)
    tracks.push_back({state.landmarks, state.learned, state.learning_count});
  return tracks;
}

// Run after the reply with `chosen` (kind none: no registration) was delivered, at `now`.
void learn_landmark(const LearningJob& job, const MatchCandidate& chosen,
                    std::span<const LearningTrack> tracks,
                    std::chrono::steady_clock::time_point now, platform::FileSystem& files);

}  // namespace zn
