// Finding the round minimap directly in the picture of the last Tab-map registration: an
// annular patch of a given size in context cells, searched in the context's level-0 plane
// with contrast as is. Results are minimap candidates of the context's template, kind
// luminance; kind none means nothing was found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/rgba_image.hpp"
#include "core/template_set.hpp"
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

// The minimap crop as a ring patch of n x n context cells, searched as above; none when n is
// below 10 or not below both of the plane's sides.
MatchCandidate match_minimap_in_tab_map(const TabMapContext& context, const RgbaImage& crop,
                                        std::uint64_t n, std::optional<ExpectedPoint> expected,
                                        std::optional<ExcludedSquare> excluded);

// One match per size, in the order of the sizes; sizes that find nothing are left out.
std::vector<MatchCandidate> search_hud_scales(std::span<const std::uint64_t> sizes,
                                              const TabMapContext& context, const RgbaImage& crop,
                                              std::optional<ExpectedPoint> expected);

// The same list, the first part searched on a second thread meanwhile the calling thread
// searches the second part (on the calling thread alone when no thread can be started).
std::vector<MatchCandidate> search_hud_scales_parallel(const TabMapContext& context,
                                                       const RgbaImage& crop,
                                                       std::optional<ExpectedPoint> expected,
                                                       std::span<const std::uint64_t> first,
                                                       std::span<const std::uint64_t> second);

// The second thread's part of search_hud_scales_parallel.
struct HudScaleHalf {
  const TabMapContext& context;
  const RgbaImage& crop;
  std::optional<ExpectedPoint> expected;
  std::span<const std::uint64_t> sizes;
};
std::vector<MatchCandidate> run_hud_scale_half(const HudScaleHalf& half);

// The minimap again near an expected candidate of the context's template, at its size:
// accepted at 0.74 as it is, else at 0.78 with the cells under HUD-coloured pixels left out
// when it lands within 0.15 minimap widths of the expected centre.
MatchCandidate rematch_in_tab_map(const TabMapContext& context, const RgbaImage& crop,
                                  const MatchCandidate& expected,
                                  const TemplateSet& templates = template_set());

}  // namespace zn
