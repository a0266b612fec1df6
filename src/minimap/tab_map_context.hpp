// The picture of the last accepted Tab-map registration, kept for the minimap: luminance
// planes of a crop of that capture around one route template's area, with the mapping from
// that template's units to the planes' cells.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/rgba_image.hpp"
#include "core/template_set.hpp"

namespace zn {

// A template point (u, v), 0 to 1 across its raster, lies at level-0 cell
// (origin_x + u * cells_per_unit_x, origin_y + v * cells_per_unit_y). Immutable once built.
struct TabMapContext {
  // Level 0: the crop's luminance grid with its validity mask; levels 1 and 2: level 0 at
  // half and quarter resolution, all weights 1.
  std::array<Plane, 3> planes;
  std::uint64_t template_index = 0;  // the route template the context describes
  // The registration it was built from; a rebuild is needed only when one of these changes.
  std::uint64_t registered_template = 0;
  float registered_scale = 0;
  float registered_x = 0;
  float registered_y = 0;
  float origin_x = 0;
  float origin_y = 0;
  float cells_per_unit_x = 0;
  float cells_per_unit_y = 0;
};

using TabMapContextHandle = std::shared_ptr<const TabMapContext>;

// The context after an accepted registration on this frame: none without a target template
// or when the area's crop is too small, the current one when it already describes this
// registration and target, otherwise a new one.
TabMapContextHandle update_tab_map_context(const CapturedFrame& frame,
                                           const MatchCandidate& registration,
                                           std::optional<std::uint64_t> target,
                                           TabMapContextHandle current,
                                           const TemplateSet& templates = template_set());

}  // namespace zn
