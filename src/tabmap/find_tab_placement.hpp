// The placement search of one captured Tab-map picture: the descriptor stage, then the
// region and exhaustive correlation stages, stopping at the first that accepts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/cancel_flag.hpp"
#include "core/match_candidate.hpp"
#include "core/rgba_image.hpp"
#include "tabmap/candidate_ranking.hpp"

namespace zn {

// Kind none when nothing was accepted. The exhaustive stage appends its route candidates to
// `exhaustive_candidates`.
RankedMatch find_tab_placement(const RgbaImage& picture, std::span<const std::uint64_t> allowed,
                               std::int8_t polarity, const CancelFlag& cancel,
                               std::vector<MatchCandidate>& exhaustive_candidates);

}  // namespace zn
