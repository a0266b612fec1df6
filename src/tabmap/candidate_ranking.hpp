// Judging Tab-map candidates: the query plane they are refined against, the penalty for a
// template lying partly outside the capture, and the best with the score of its strongest
// real rival.
#pragma once

#include <cstddef>
#include <span>

#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/rgba_image.hpp"
#include "core/template_set.hpp"

namespace zn {

inline constexpr float TAB_ACCEPT_SCORE = 0.42f;
inline constexpr float TAB_ACCEPT_MARGIN = 0.035f;

struct RankedMatch {
  MatchCandidate best;  // kind none: no result, the other fields carry no meaning
  float runner_up = 0;  // strongest real competitor of another template, 0 if none
};

// Score at least TAB_ACCEPT_SCORE and a lead of at least TAB_ACCEPT_MARGIN.
bool is_accepted(const RankedMatch& match);

inline constexpr std::size_t FEATURE_QUERY_HIGH_PASS_RADIUS = 5;

// The whole capture's luminance grid, at least 128 columns, high-passed at radius 5.
Plane build_feature_query(const RgbaImage& image);
std::size_t feature_query_columns(const RgbaImage& image);

// The candidate with its score times 0.8 + 0.2 x (share of the template inside the query).
MatchCandidate weight_by_coverage(const MatchCandidate& candidate, const Plane& query,
                                  const TemplateSet& templates);
MatchCandidate weight_by_coverage(const MatchCandidate& candidate, const Plane& query);

// Sorts the candidates by score (stable) and answers the first with its runner-up; a
// luminance candidate of another template that puts the query at the same place of the
// world map, with the same contrast sign and an acceptable score, is no rival.
RankedMatch pick_best_and_runner_up(const Plane& query, const RankedMatch& previous,
                                    std::span<MatchCandidate> candidates,
                                    const TemplateSet& templates);
RankedMatch pick_best_and_runner_up(const Plane& query, const RankedMatch& previous,
                                    std::span<MatchCandidate> candidates);

}  // namespace zn
