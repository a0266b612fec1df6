// The first stage of a minimap registration job that carries a Tab-map context: the minimap
// looked for in the picture of the last committed Tab-map registration, where both its place
// and its size in that picture are unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/match_candidate.hpp"
#include "minimap/minimap_job.hpp"
#include "minimap/tab_map_context.hpp"
#include "minimap/tab_map_matching.hpp"

namespace zn {

// Minimap sizes in context cells, increasing by about 12% from 0.045 to 0.38 of the cells per
// template unit (at least 10, at most 100).
std::vector<std::uint64_t> tab_map_stage_sizes(float cells_per_unit_x);

// How far from an expected point the stage searches, in context cells.
std::int32_t tab_map_stage_margin(float cells_per_unit_x);

// Where the minimap should be in the context's template: the job's fix when it lies there,
// else its hint, else nowhere.
std::optional<ExpectedPoint> tab_map_stage_expected_point(const MinimapJob& job,
                                                          const TabMapContext& context);

// The shortcut at the job's fix, the ring search (with AVX2 and FMA), then the HUD scale
// search with its rival tests; kind none when none of them gives an unambiguous fix.
MatchCandidate run_tab_map_stage(const MinimapJob& job, const TabMapContext& context);

// The HUD scale search alone, as run when the ring search finds nothing.
MatchCandidate run_hud_scale_stage(const TabMapContext& context, const RgbaImage& minimap,
                                   const std::vector<std::uint64_t>& sizes,
                                   std::optional<ExpectedPoint> expected);

}  // namespace zn
