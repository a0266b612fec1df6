// Finding the round minimap inside one terrain template: a global search over view scales
// and a local refinement around a known candidate. Results are in the minimap convention
// (centre and width as fractions of the template raster); kind none means no result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/match_candidate.hpp"
#include "core/rgba_image.hpp"

namespace zn {

// Inner radius of the annular patch, as a share of its size, in the template matchers.
inline constexpr float TEMPLATE_PATCH_INNER_RATIO = 0.1f;

// Patch cells for a view scale in a template W cells wide: round(scale W), at least 0.
std::uint64_t minimap_patch_cells(float scale, std::size_t template_width);
// Whether a patch of n cells can be searched in a template H cells high.
bool minimap_patch_fits(std::uint64_t n, std::size_t template_height);
// The local-mean radius that high-passes a patch of n cells: 2 below 30 cells, else n / 10.
std::size_t minimap_high_pass_radius(std::uint64_t n);

// Every scale whose patch fits and is at least 30% valid is searched over the whole template
// (kind feature, or the overview: the high-passed plane of the kind; kind luminance: the
// context tile, raw, so that the minimap may overhang the template's edge, then refined);
// the first strictly best scale wins. An excluded candidate keeps its neighbourhood out of
// the search. An index outside the template set stops the program.
MatchCandidate search_minimap_over_scales(const RgbaImage& crop, std::size_t template_index,
                                          std::span<const float> scales, std::int8_t polarity,
                                          PlaneKind kind,
                                          const std::optional<MatchCandidate>& excluded);

// Searches at each multiple of the candidate's scale within `margin` cells of its expected
// top-left, at stride 1, in the plane of the candidate's kind; a luminance candidate whose
// window leaves the raster is searched in the context tile and may come back centred
// outside [0, 1]. The first strictly best multiplier wins.
MatchCandidate refine_minimap_candidate(const RgbaImage& crop, const MatchCandidate& candidate,
                                        std::int32_t margin, std::span<const float> multipliers,
                                        std::int8_t polarity);

}  // namespace zn
