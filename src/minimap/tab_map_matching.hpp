// Finding the round minimap directly in the picture of the last Tab-map registration: an
// annular patch of a given size in context cells, searched in the context's level-0 plane
// with contrast as is. Results are minimap candidates of the context's template, kind
// luminance; kind none means nothing was found.
#pragma once

#include <cstdint>
#include <optional>

#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "minimap/tab_map_context.hpp"

namespace zn {

// Where the minimap is expected: its centre in template units and how many context cells
// either way the search may go.
struct ExpectedPoint {
  float x = 0;
  float y = 0;
  std::int32_t margin = 0;
};

// The top-left cell of a known match of the same size; a search keeps ceil(0.375 n) cells
// away from it in x or in y.
struct ExcludedSquare {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The square patch searched around the expected point (stride 1), else over the whole
// plane (stride 2).
MatchCandidate search_tab_map_patch(const TabMapContext& context, const Plane& patch,
                                    std::optional<ExpectedPoint> expected,
                                    std::optional<ExcludedSquare> excluded);

}  // namespace zn
