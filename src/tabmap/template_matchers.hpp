// Dense matching of one template plane at a list of scales against a Tab-map query plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/cancel_flag.hpp"
#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/template_set.hpp"

namespace zn {

// The template's plane of the kind (feature or luminance) shrunk to each scale and searched
// over every placement overlapping the query by at least 30% both ways; the first strictly
// best scale wins. Kind none when no scale gave a peak or the cancel flag was seen set.
// valid_cells: the query's cells of non-zero weight.
MatchCandidate match_template_scales(const Plane& query, float valid_cells,
                                     const TerrainTemplate& terrain, std::size_t template_index,
                                     std::span<const float> scales, PlaneKind kind,
                                     std::int8_t polarity, const CancelFlag& cancel);
// The same for a template of the process-wide set.
MatchCandidate match_template_scales(const Plane& query, float valid_cells,
                                     std::size_t template_index, std::span<const float> scales,
                                     PlaneKind kind, std::int8_t polarity,
                                     const CancelFlag& cancel);

}  // namespace zn
