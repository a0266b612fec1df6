/*
 * Both searches cut an annular patch of n cells from the crop for each scale, correlate it with a
 * plane of the template and turn the best top-left cell into a centre as a fraction of the raster.
 * The global search hands a luminance hit on to the local refinement, while a feature hit stands
 * as found. The plane decides the preparation: a high-passed plane goes with a patch high-passed
 * at the same radius, a context tile with the raw patch and coordinates shifted by the tile's
 * border.
 */
#include "minimap/minimap_matching.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/context_tiles.hpp"
#include "core/local_mean.hpp"
#include "core/numeric.hpp"
#include "core/template_cache.hpp"
#include "core/template_set.hpp"
#include "minimap/annular_patch.hpp"
#include "minimap/patch_search.hpp"

namespace zn {
namespace {

constexpr std::uint64_t MIN_PATCH_CELLS = 12;
constexpr std::uint64_t SMALL_PATCH_CELLS = 30;  // high-passed at radius 2 below this
constexpr std::size_t SMALL_PATCH_RADIUS = 2;
constexpr double MIN_VALID_SHARE = 0.3;
constexpr std::int32_t TILE_BORDER = static_cast<std::int32_t>(CONTEXT_BORDER);
constexpr std::int32_t REFINE_MARGIN = 2;
// A candidate at scale 0.100 is tried at 0.097, 0.100 and 0.103; where two of them round to the
// same n, the earlier one wins the tie.
constexpr float REFINE_MULTIPLIERS[] = {0.97f, 1.0f, 1.03f};

bool is_plane_kind(PlaneKind kind) {
  return kind == PlaneKind::feature || kind == PlaneKind::luminance;
}

// The cache's lock is held only inside the lookup, never while searching.
std::shared_ptr<const Plane> high_passed_template(std::size_t index, std::uint64_t n,
                                                  PlaneKind kind) {
  return cached_template_plane(index, minimap_high_pass_radius(n), kind);
}

// The peak is the patch's top-left cell, so half the patch is added to reach the centre: x = 40
// with n = 20 in a raster 200 wide gives (40 + 10) / 200 = 0.25.
MatchCandidate candidate_at(std::size_t index, float scale, const TerrainTemplate& terrain,
                            const CorrelationPeak& peak, float half, PlaneKind kind) {
  MatchCandidate c;
  c.template_index = index;
  c.scale = scale;
  c.x = (static_cast<float>(peak.x) + half) / static_cast<float>(terrain.width);
  c.y = (static_cast<float>(peak.y) + half) / static_cast<float>(terrain.height);
  c.score = peak.score;
  c.raw = peak.raw;
  c.kind = kind;
  return c;
}

// The first candidate is taken whatever its score; after that an equal score does not replace it,
// so the order of the scales breaks ties.
void keep_better(MatchCandidate& best, const MatchCandidate& c) {
  if (best.kind == PlaneKind::none || c.score > best.score) best = c;
}

}  // namespace

std::uint64_t minimap_patch_cells(float scale, std::size_t template_width) {
  return saturating_cast<std::uint64_t>(std::round(scale * static_cast<float>(template_width)));
}

bool minimap_patch_fits(std::uint64_t n, std::size_t template_height) {
  // Adding 2 leaves at least four top-left rows to search: n = 12 needs a height of 15, where rows
  // 0 to 3 are possible.
  return n >= MIN_PATCH_CELLS && n + 2 < template_height;
}

std::size_t minimap_high_pass_radius(std::uint64_t n) {
  // 29 cells give 2, 30 give 3 and 57 give 5, as the division drops the remainder.
  return n < SMALL_PATCH_CELLS ? SMALL_PATCH_RADIUS : static_cast<std::size_t>(n / 10);
}

MatchCandidate search_minimap_over_scales(const RgbaImage& crop, std::size_t template_index,
                                          std::span<const float> scales, std::int8_t polarity,
                                          PlaneKind kind,
                                          const std::optional<MatchCandidate>& excluded) {
  const TerrainTemplate& terrain = template_at(template_index);
  if (!is_plane_kind(kind)) return {};
  const bool use_tile = kind == PlaneKind::luminance && terrain.name != SANCTUARY_OVERVIEW;
  const ContextTile* tile = use_tile ? context_tile(template_index) : nullptr;
  MatchCandidate best;
  for (const float s : scales) {
    const std::uint64_t n = minimap_patch_cells(s, terrain.width);
    if (!minimap_patch_fits(n, terrain.height)) continue;
    const Plane patch = make_annular_patch(crop, n, TEMPLATE_PATCH_INNER_RATIO);
    // With n = 20 there are 400 cells, so a patch with 119 valid ones is skipped and one with 120
    // is searched.
    if (static_cast<double>(valid_cell_count(patch)) <
        MIN_VALID_SHARE * static_cast<double>(n * n)) {
      continue;
    }
    CorrelationPeak peak;
    if (!use_tile) {
      // Patch and template plane take their radius from the same n; filtered at different radii
      // they would no longer be comparable.
      const Plane high_passed = remove_local_mean(patch, minimap_high_pass_radius(n));
      // Holding the shared pointer keeps the plane alive during the search, whatever the cache
      // does with its own copy.
      const std::shared_ptr<const Plane> plane = high_passed_template(template_index, n, kind);
      peak = search_patch_with_prior(n, terrain, polarity, excluded, *plane, high_passed, 0);
    } else if (tile != nullptr) {
      peak = search_patch_with_prior(n, terrain, polarity, excluded, *tile, patch, TILE_BORDER);
    }
    if (peak.found == 0) continue;
    MatchCandidate c =
        candidate_at(template_index, s, terrain, peak, static_cast<float>(n) * 0.5f, kind);
    if (kind == PlaneKind::luminance) {
      // The refined result replaces the hit without comparing scores, because the two may come
      // from different planes: a raw tile and a high-passed raster.
      const MatchCandidate refined =
          refine_minimap_candidate(crop, c, REFINE_MARGIN, REFINE_MULTIPLIERS, polarity);
      if (refined.kind != PlaneKind::none) c = refined;
    }
    keep_better(best, c);
  }
  return best;
}

MatchCandidate refine_minimap_candidate(const RgbaImage& crop, const MatchCandidate& candidate,
                                        std::int32_t margin, std::span<const float> multipliers,
                                        std::int8_t polarity) {
  const std::size_t index = static_cast<std::size_t>(candidate.template_index);
  const TerrainTemplate& terrain = template_at(index);
  const PlaneKind kind = candidate.kind;
  if (!is_plane_kind(kind)) return {};
  const auto w = static_cast<std::int64_t>(terrain.width);
  const auto h = static_cast<std::int64_t>(terrain.height);
  const float fw = static_cast<float>(terrain.width);
  const float fh = static_cast<float>(terrain.height);
  MatchCandidate best;
  for (const float m : multipliers) {
    const float s = m * candidate.scale;
    const std::uint64_t n = minimap_patch_cells(s, terrain.width);
    if (!minimap_patch_fits(n, terrain.height)) continue;
    const Plane patch = make_annular_patch(crop, n, TEMPLATE_PATCH_INNER_RATIO);
    const float half = static_cast<float>(n) * 0.5f;
    // This inverts candidate_at: x = 0.25 in a width of 200 with n = 20 gives 50 - 10 = 40.
    // Saturating to 32 bits and computing in 64 keeps the margin sums below from overflowing.
    const std::int64_t px = saturating_cast<std::int32_t>(std::round(fw * candidate.x - half));
    const std::int64_t py = saturating_cast<std::int32_t>(std::round(fh * candidate.y - half));
    const auto cells = static_cast<std::int64_t>(n);
    // The whole window counts, not just the expected position: px = 1 with a margin of 2 starts at
    // -1 and so leaves the raster.
    const bool leaves_raster =
        px - margin < 0 || py - margin < 0 || px + margin + cells > w || py + margin + cells > h;
    CorrelationPeak peak;
    if (kind == PlaneKind::luminance && leaves_raster) {
      const ContextTile* tile = context_tile(index);
      if (tile == nullptr) continue;
      // Tile cell TILE_BORDER is raster cell 0, so the window is shifted on the way in and the
      // peak shifted back before it becomes a candidate.
      peak = search_patch_window(*tile, patch, px - margin + TILE_BORDER, px + margin + TILE_BORDER,
                                 py - margin + TILE_BORDER, py + margin + TILE_BORDER, 1, polarity);
      peak.x -= TILE_BORDER;
      peak.y -= TILE_BORDER;
    } else {
      const Plane high_passed = remove_local_mean(patch, minimap_high_pass_radius(n));
      const std::shared_ptr<const Plane> plane = high_passed_template(index, n, kind);
      peak = search_patch_window(*plane, high_passed, px - margin, px + margin, py - margin,
                                 py + margin, 1, polarity);
    }
    if (peak.found == 0) continue;
    keep_better(best, candidate_at(index, s, terrain, peak, half, kind));
  }
  return best;
}

}  // namespace zn
