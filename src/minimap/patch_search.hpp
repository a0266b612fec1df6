// The search of one minimap patch over a whole terrain template, or over all of it but the
// neighbourhood of an earlier candidate.
#pragma once

#include <cstdint>
#include <optional>

#include "core/correlation.hpp"
#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/template_set.hpp"

namespace zn {

// sparse_correlation_search over offsets x0..x1, y0..y1 given in 64 bits, so that bounds
// computed from extreme candidates cannot overflow.
CorrelationPeak search_patch_window(const Plane& search, const Plane& patch, std::int64_t x0,
                                    std::int64_t x1, std::int64_t y0, std::int64_t y1,
                                    std::int32_t stride, std::int8_t polarity);

// The search plane is the template's raster with `border` cells around it on every side (0
// for a template plane, CONTEXT_BORDER for a context tile). Top-left positions range over the
// template and 8% of its size beyond each edge, as far as the patch stays inside the search
// plane; stride 2 from 17 cells up. With an excluded candidate, positions less than
// max(0.3 scale W, 6) cells from its expected top-left in both directions are left out; the
// rest is searched in four bands (left, right, top, bottom), a later band winning a tie. The
// peak's x and y are the patch's top-left in template cells.
CorrelationPeak search_patch_with_prior(std::uint64_t n, const TerrainTemplate& terrain,
                                        std::int8_t polarity,
                                        const std::optional<MatchCandidate>& excluded,
                                        const Plane& search, const Plane& patch,
                                        std::int32_t border);

}  // namespace zn
