// Refinement of a Tab-map placement over a band of scales around a candidate's, keeping the
// template's centre fixed while its size changes, with a small shift search at each scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/cancel_flag.hpp"
#include "core/context_tiles.hpp"
#include "core/correlation.hpp"
#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/template_set.hpp"

namespace zn {

// The candidate is in the Tab-map convention relative to the query, which is searched as it
// is (callers pass it high-passed, masked cells 0). Scales (1 - spread) s to (1 + spread) s
// in `steps` even steps (only s when steps < 2), shifts of up to `radius` cells. The answer
// keeps the candidate's template and kind; kind none when no scale gave a peak or the
// cancel flag was found set before a step. Equal scores keep the smaller scale.
MatchCandidate sweep_candidate_scales(const Plane& query, const MatchCandidate& candidate,
                                      float spread, std::uint64_t steps, std::int32_t radius,
                                      std::int8_t polarity, const CancelFlag& cancel);

// The same over a given template and its context tile (null: none).
MatchCandidate sweep_candidate_scales(const TerrainTemplate& terrain, const ContextTile* tile,
                                      const Plane& query, const MatchCandidate& candidate,
                                      float spread, std::uint64_t steps, std::int32_t radius,
                                      std::int8_t polarity, const CancelFlag& cancel);

// The sweep's stages, open so that a benchmark can time them apart.

inline constexpr std::size_t SWEEP_HIGH_PASS_RADIUS = 5;
inline constexpr float CONTEXT_TILE_MIN_SCALE = 1.5f;  // tiles are used above it

// The raster a sweep resamples: a template plane, or a context tile whose border cells
// surround the template's own area on every side.
struct SweepSource {
  std::span<const float> values;
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t border = 0;
};

struct SweepStep {
  float scale = 0.0f;
  // The template's own area once resampled, and the border cells around it.
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t border_x = 0;
  std::int64_t border_y = 0;
  // The query cell that the template's own top-left lands on.
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The part of the resampled raster over the query or near enough to reach it.
  std::int64_t column_begin = 0;
  std::int64_t column_end = 0;
  std::int64_t row_begin = 0;
  std::int64_t row_end = 0;
};

// The source and the steps of one sweep, in scale order; steps whose template would be
// smaller than 8 x 6 cells or whose window misses the query are left out.
struct SweepPlan {
  SweepSource source;
  float valid_query_cells = 0.0f;
  std::vector<SweepStep> steps;
};

SweepPlan plan_sweep(const TerrainTemplate& terrain, const ContextTile* tile, const Plane& query,
                     const MatchCandidate& candidate, float spread, std::uint64_t steps,
                     std::int32_t radius);

// The step's window of the resampled source, not yet high-passed.
Plane resample_sweep_window(const SweepSource& source, const SweepStep& step);

// The shift search of the high-passed window around its expected place in the query.
CorrelationPeak search_sweep_step(const Plane& query, const Plane& window, const SweepStep& step,
                                  float valid_query_cells, std::int32_t radius,
                                  std::int8_t polarity);

}  // namespace zn
