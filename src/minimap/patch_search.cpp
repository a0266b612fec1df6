/*
 * Finds the best position of a patch in a terrain plane, optionally leaving out the surroundings
 * of an earlier candidate. search_patch_with_prior works out the range in template cells, adds the
 * border to get search-plane offsets, and takes it off the winning peak again. Each search passes
 * through search_patch_window, which narrows the 64-bit bounds for sparse_correlation_search.
 */
#include "minimap/patch_search.hpp"

#include <algorithm>
#include <limits>

#include "core/numeric.hpp"

namespace zn {
namespace {

constexpr std::uint64_t MIN_STRIDE_2_CELLS = 17;
constexpr std::int64_t BEYOND_EDGE_PERCENT = 8;
constexpr float EXCLUSION_WIDTHS = 0.3f;
constexpr float MIN_EXCLUSION_CELLS = 6.0f;

// The search clamps its window to the plane anyway, so clamping to 32 bits first changes
// nothing.
std::int32_t to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

struct Band {
  std::int64_t x0, x1, y0, y1;
};

CorrelationPeak search_band(const Plane& search, const Plane& patch, const Band& band,
                            std::int32_t stride, std::int8_t polarity) {
  return search_patch_window(search, patch, band.x0, band.x1, band.y0, band.y1, stride, polarity);
}

}  // namespace

CorrelationPeak search_patch_window(const Plane& search, const Plane& patch, std::int64_t x0,
                                    std::int64_t x1, std::int64_t y0, std::int64_t y1,
                                    std::int32_t stride, std::int8_t polarity) {
  return sparse_correlation_search(search, patch, to_i32(x0), to_i32(x1), to_i32(y0), to_i32(y1),
                                   stride, polarity);
}

CorrelationPeak search_patch_with_prior(std::uint64_t n, const TerrainTemplate& terrain,
                                        std::int8_t polarity,
                                        const std::optional<MatchCandidate>& excluded,
                                        const Plane& search, const Plane& patch,
                                        std::int32_t border) {
  const std::int32_t stride = n < MIN_STRIDE_2_CELLS ? 1 : 2;
  const auto w = static_cast<std::int64_t>(terrain.width);
  const auto h = static_cast<std::int64_t>(terrain.height);
  const std::int64_t mx = BEYOND_EDGE_PERCENT * w / 100;
  const std::int64_t my = BEYOND_EDGE_PERCENT * h / 100;
  // Offsets name the patch's top-left, so half a patch is taken off to let its centre range over
  // the margin. With n = 20, w = 250 and no border, mx is 20 and x runs from -30 to 260, the
  // centre from -20 to 270.
  const auto half = static_cast<std::int64_t>(n / 2);
  const Band window{-half - mx + border, w - half + mx + border, -half - my + border,
                    h - half + my + border};

  CorrelationPeak best;
  if (!excluded) {
    best = search_band(search, patch, window, stride, polarity);
  } else {
    const float fw = static_cast<float>(terrain.width);
    const std::int64_t px = saturating_cast<std::int32_t>(fw * excluded->x) - half + border;
    const std::int64_t py =
        saturating_cast<std::int32_t>(static_cast<float>(terrain.height) * excluded->y) - half +
        border;
    // Half-width of the hole around the candidate: scale 0.5 on a width of 200 gives 30 cells,
    // while scale 0.05 gives about 3 and is raised to 6.
    const std::int64_t m = saturating_cast<std::int32_t>(
        max_ignore_nan(excluded->scale * EXCLUSION_WIDTHS * fw, MIN_EXCLUSION_CELLS));
    // The side bands take the full height and the other two only the columns between them, so no
    // position is searched twice. With px = 200 and m = 30 they end at 170, start at 230 and leave
    // 171 to 229.
    const Band bands[] = {
        {window.x0, px - m, window.y0, window.y1},
        {px + m, window.x1, window.y0, window.y1},
        {px - m + 1, px + m - 1, window.y0, py - m},
        {px - m + 1, px + m - 1, py + m, window.y1},
    };
    for (const Band& band : bands) {
      const CorrelationPeak peak = search_band(search, patch, band, stride, polarity);
      if (peak.found == 0) continue;
      // The negated comparison also replaces on equal scores, so reordering the bands can change
      // the result.
      if (best.found == 0 || !(best.score > peak.score)) best = peak;
    }
  }
  if (best.found != 0) {
    best.x -= border;
    best.y -= border;
  }
  return best;
}

}  // namespace zn
