// The margin pass's query grids: an inner crop of the frame seen at 15 zoom steps at which a
// template spans 1.8 to about 8.8 frame widths, and the sparse matching of a template (and
// its surroundings) against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/cancel_flag.hpp"
#include "core/context_tiles.hpp"
#include "core/match_candidate.hpp"
#include "core/plane.hpp"
#include "core/rgba_image.hpp"
#include "core/screen_rect.hpp"
#include "core/template_set.hpp"
#include "tabmap/search_request.hpp"

namespace zn {

inline constexpr std::size_t QUERY_GRID_ZOOM_STEPS = 15;

struct QueryGrid {
  Plane grid;         // luminance grid of the crop, 0 to 255
  Plane high_passed;  // grid minus its local mean at radius
  std::uint64_t radius = 0;
};

// Template width in cells -> its grids in zoom-step order. Built before the pool, read-only
// in the workers.
using QueryGridMap = std::map<std::uint64_t, std::vector<QueryGrid>>;

// The zoom steps of the crop whose high-passed grid has at least 45% valid cells. Empty when
// the cancel flag was seen set.
std::vector<QueryGrid> build_query_grids(const RgbaImage& crop, std::uint32_t frame_width,
                                         std::uint64_t template_width, const CancelFlag& cancel);

// One entry per distinct width, an empty list where no step had enough valid cells, so that
// every template of those widths can be looked up.
QueryGridMap build_query_grid_map(const RgbaImage& crop, std::uint32_t frame_width,
                                  std::span<const std::uint64_t> template_widths,
                                  const CancelFlag& cancel);

// The grids of a crop of the frame, and where the crop lies in it.
struct MarginGrids {
  const QueryGridMap& grids;
  PixelRect crop;
  std::uint32_t frame_width = 0;
  std::uint32_t frame_height = 0;
};

// The template's feature plane high-passed at a radius.
using HighPassedFeature = std::function<std::shared_ptr<const Plane>(std::size_t radius)>;

// The best grid placement inside the template (feature plane, kind feature) or inside its
// context tile (raw luminance, kind luminance; wins ties), as a whole-frame Tab-map
// candidate. Kind none without a match or when the cancel flag was seen set; a width with
// no entry in the map is an internal error.
MatchCandidate match_template_grids(const TerrainTemplate& terrain, std::size_t template_index,
                                    const ContextTile* tile,
                                    const HighPassedFeature& high_passed_feature,
                                    const MarginGrids& grids, const TabSearchRequest& request);
// The same for a template of the process-wide set, its tile and the template plane cache.
MatchCandidate match_template_grids(std::size_t template_index, const MarginGrids& grids,
                                    const TabSearchRequest& request);

}  // namespace zn
