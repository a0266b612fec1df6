// The per-template stage of a minimap job: the minimap registered in each candidate template
// on its own, from what the template's track state remembers, then one registration chosen
// among the templates, or none when they point to different places.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/template_set.hpp"
#include "minimap/landmark_descriptor.hpp"
#include "minimap/landmark_file.hpp"
#include "minimap/minimap_job.hpp"
#include "minimap/template_track_state.hpp"

namespace zn {

// View scales of the global search: the minimap's width as a fraction of the template's.
inline constexpr std::array<float, 11> MINIMAP_SCALES = {
    0.05f, 0.055f, 0.065f, 0.08f, 0.1f, 0.125f, 0.155f, 0.19f, 0.235f, 0.29f, 0.36f};

// Multipliers of a candidate's scale for each kind of refinement.
inline constexpr std::array<float, 1> SAME_SCALE = {1.0f};
inline constexpr std::array<float, 3> LANDMARK_SCALES = {0.97f, 1.0f, 1.03f};
inline constexpr std::array<float, 3> WIDE_TRACKING_SCALES = {0.94f, 1.0f, 1.06f};
inline constexpr std::array<float, 5> GLOBAL_SEARCH_SCALES = {0.95f, 0.975f, 1.0f, 1.025f, 1.05f};
inline constexpr std::array<float, 3> HINT_SEARCH_SCALES = {0.95f, 1.0f, 1.05f};

// The best correlation of a with b over shifts of up to 2 cells either way, at least 0.
float shifted_landmark_score(const LandmarkDescriptor& a, const LandmarkDescriptor& b);

// The landmark to start from, given each one's score: the best, at 0.8 or more, unless a
// landmark scoring within 0.07 of it lies farther than a quarter of its span from it in a
// template of W x H cells.
std::optional<std::size_t> choose_landmark(std::span<const float> scores,
                                           std::span<const StoredLandmark> landmarks,
                                           std::size_t template_width, std::size_t template_height);

// At most one registration per candidate template, in the order of the track states; stops
// early when the epoch moves away from the job's.
std::vector<MatchCandidate> register_in_templates(const MinimapJob& job,
                                                  std::vector<TemplateTrackState>& states,
                                                  const JobEpoch& epoch, MonotonicInstant now);

// One registration out of the templates' answers, kind none when they disagree.
MatchCandidate choose_between_templates(std::vector<MatchCandidate> answers,
                                        const TemplateSet& templates = template_set());

}  // namespace zn
