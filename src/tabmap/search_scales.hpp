// The scale lists of the correlation stages of the Tab-map placement search.
#pragma once

#include <span>
#include <vector>

#include "core/match_candidate.hpp"

namespace zn {

// Coarse: 15 geometric scales from 0.38 to 2.6. Fine: those followed by the 14 geometric
// means of neighbours (appended, not interleaved).
std::span<const float> search_scales(bool fine);

// The region stage's band [0.65, 1.55], tested on the unscaled value.
bool is_in_region_band(float scale);

// min(1.6 / aspect, 1): on captures wider than 1.6 : 1 the scales shrink with the aspect.
float scale_width_factor(float aspect);

// The values of `scales` inside (or outside) the band, in order, each times the factor.
std::vector<float> band_scales(std::span<const float> scales, bool inside, float factor);

// Sorts by score, highest first, keeping the order of equal scores.
void sort_by_score(std::span<MatchCandidate> candidates);

}  // namespace zn
