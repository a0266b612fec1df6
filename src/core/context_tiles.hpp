// Context tiles: each route template's luminance enlarged by CONTEXT_BORDER cells of the
// surrounding terrain on every side, at the template's own resolution, cut from one
// embedded grey picture. Values are grey levels 0 to 255 (not 0 to 1 like the templates).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/plane.hpp"
#include "core/template_set.hpp"

namespace zn {

inline constexpr std::size_t CONTEXT_BORDER = 40;

// (W + 80) x (H + 80) cells for a W x H template, weights 1; cell (x, y) shows template cell
// (x - 40, y - 40).
using ContextTile = Plane;

// One entry per template index: none for the overview, a tile for every other template. The
// picture holds the tiles stacked from the top in template order; rows below them are
// ignored. A picture that does not decode or does not fit the templates is an internal error.
std::vector<std::optional<ContextTile>> build_context_tiles(std::span<const std::uint8_t> png,
                                                            const TemplateSet& templates);

// The tile of a template index of the process-wide set, built on first use; null for the
// overview and for indices past the set.
const ContextTile* context_tile(std::size_t template_index);

}  // namespace zn
