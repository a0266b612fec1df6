/*
 * Correlates a square patch of the minimap with the level-0 plane of a context and turns the best
 * place back into template units. The other searches here end in search_tab_map_patch, which
 * converts an expected centre to top-left cells, runs one search or four around an excluded
 * square, and converts the peak back. On top of it lie a loop over sizes, run on one thread or
 * two, and a rematch near a known candidate that tries again with HUD-coloured cells masked.
 * Failure is passed up as a default candidate of kind none, so callers test the kind before they
 * use the score.
 */
#include "minimap/tab_map_matching.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/correlation.hpp"
#include "core/internal_error.hpp"
#include "core/numeric.hpp"
#include "minimap/annular_patch.hpp"
#include "minimap/template_geometry.hpp"
#include "platform/threads.hpp"

namespace zn {
namespace {

constexpr std::uint64_t MIN_SIZE = 10;
constexpr float RING_INNER_RATIO = 0.18f;
constexpr std::int32_t REMATCH_MARGIN = 3;
constexpr float DIRECT_ACCEPTANCE = 0.74f;
// Stricter than the direct threshold, because a masked patch is compared over fewer cells.
constexpr float MASKED_ACCEPTANCE = 0.78f;
constexpr float MASKED_MAX_DISTANCE = 0.15f;  // minimap widths

// Bounds in 64 bits: an expected point far off the plane saturates to the ends of the i32
// range, and the margin or the exclusion must not wrap it round.
struct Span {
  // Both ends are inclusive, and hi below lo means an empty span.
  std::int64_t lo = 0;
  std::int64_t hi = 0;
};

// Clamps instead of wrapping, so a span far off the plane stays far off it on the same side.
std::int32_t to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

CorrelationPeak search_span(const Plane& plane, const Plane& patch, Span x, Span y,
                            std::int32_t stride) {
  // Bands cut away by the exclusion arrive here empty and count as nothing found.
  if (x.hi < x.lo || y.hi < y.lo) return {};
  return sparse_correlation_search(plane, patch, to_i32(x.lo), to_i32(x.hi), to_i32(y.lo),
                                   to_i32(y.hi), stride, POLARITY_AS_IS);
}

// Four bands around the excluded square, left, right, top, bottom; a later band wins a tie.
CorrelationPeak search_around(const Plane& plane, const Plane& patch, Span x, Span y,
                              std::int32_t stride, ExcludedSquare excluded) {
  // A patch 40 cells wide gives q = 15. With the excluded corner at x 100, the left band ends at
  // 85, the right one starts at 115, and the middle covers 86 to 114. The bands do not overlap,
  // and a place within 14 cells of the corner on both axes lies in none of them.
  const auto q = static_cast<std::int64_t>(std::ceil(0.375 * static_cast<double>(patch.width)));
  const std::int64_t ex = excluded.x;
  const std::int64_t ey = excluded.y;
  const Span middle{std::max(x.lo, ex - q + 1), std::min(x.hi, ex + q - 1)};
  const CorrelationPeak bands[] = {
      search_span(plane, patch, {x.lo, std::min(x.hi, ex - q)}, y, stride),
      search_span(plane, patch, {std::max(x.lo, ex + q), x.hi}, y, stride),
      search_span(plane, patch, middle, {y.lo, std::min(y.hi, ey - q)}, stride),
      search_span(plane, patch, middle, {std::max(y.lo, ey + q), y.hi}, stride),
  };
  CorrelationPeak best;
  for (const CorrelationPeak& peak : bands) {
    if (peak.found != 0 && (best.found == 0 || !(best.score > peak.score))) best = peak;
  }
  return best;
}

// White, or bright and saturated: icons and markers drawn over the minimap.
bool hud_coloured(const std::uint8_t* rgb) {
  // The spread between the strongest and weakest channel stands in for saturation. (140, 40, 60)
  // counts with a spread of 100, (200, 180, 170) does not, and one channel above 221 is enough by
  // itself. Alpha is not read.
  const int hi = std::max({rgb[0], rgb[1], rgb[2]});
  const int lo = std::min({rgb[0], rgb[1], rgb[2]});
  return hi > 221 || (hi > 134 && hi - lo > 89);
}

bool covers_hud(const RgbaImage& crop, std::uint64_t n, std::uint64_t row, std::uint64_t col) {
  // Integer division gives neighbouring cells adjoining pixel ranges without gaps or overlap. With
  // 100 pixels over 30 cells, cell 1 covers pixels 3 to 5. When n exceeds the crop's side, some
  // cells cover no pixel and count as free of HUD colours.
  const std::uint64_t y_end = (row + 1) * crop.height / n;
  const std::uint64_t x_end = (col + 1) * crop.width / n;
  for (std::uint64_t y = row * crop.height / n; y < y_end; ++y) {
    for (std::uint64_t x = col * crop.width / n; x < x_end; ++x) {
      if (hud_coloured(&crop.pixels[(y * crop.width + x) * 4])) return true;
    }
  }
  return false;
}

// Masks every ring cell that shows a HUD-coloured pixel; false when none does.
bool mask_hud_cells(Plane& patch, const RgbaImage& crop) {
  // The width serves for both sides, so the patch must be square.
  const std::uint64_t n = patch.width;
  bool masked = false;
  for (std::uint64_t row = 0; row < n; ++row) {
    for (std::uint64_t col = 0; col < n; ++col) {
      float& weight = patch.weights[row * n + col];
      // Cells already outside the ring are skipped, so the result is true only if the patch really
      // changed.
      if (weight != 0.0f && covers_hud(crop, n, row, col)) {
        weight = 0.0f;
        masked = true;
      }
    }
  }
  return masked;
}

}  // namespace

MatchCandidate search_tab_map_patch(const TabMapContext& context, const Plane& patch,
                                    std::optional<ExpectedPoint> expected,
                                    std::optional<ExcludedSquare> excluded) {
  const Plane& plane = context.planes[0];
  const float half = static_cast<float>(patch.width) * 0.5f;
  const float sx = context.cells_per_unit_x;
  const float sy = context.cells_per_unit_y;
  Span x{0, static_cast<std::int64_t>(plane.width)};
  Span y{0, static_cast<std::int64_t>(plane.height)};
  std::int32_t stride = 2;
  if (expected) {
    // The expected centre becomes the patch's top-left cell. With 300 cells per unit, origin 30
    // and a patch of 40, x 0.5 gives 0.5 * 300 + 30 - 20 = 160, and a margin of 3 searches 157 to
    // 163.
    const std::int64_t cx =
        saturating_cast<std::int32_t>(std::round(expected->x * sx + context.origin_x - half));
    const std::int64_t cy =
        saturating_cast<std::int32_t>(std::round(expected->y * sy + context.origin_y - half));
    x = {cx - expected->margin, cx + expected->margin};
    y = {cy - expected->margin, cy + expected->margin};
    stride = 1;
  }
  const CorrelationPeak peak = excluded ? search_around(plane, patch, x, y, stride, *excluded)
                                        : search_span(plane, patch, x, y, stride);
  if (peak.found == 0) return {};
  MatchCandidate c;
  c.template_index = context.template_index;
  // The way back from cells to template units: the patch of 40 at cell 160 gives scale 40 / 300 =
  // 0.133 and x (160 + 20 - 30) / 300 = 0.5. The scale is measured along x alone.
  c.scale = static_cast<float>(patch.width) / sx;
  c.x = (static_cast<float>(peak.x) + half - context.origin_x) / sx;
  c.y = (static_cast<float>(peak.y) + half - context.origin_y) / sy;
  c.score = peak.score;
  c.raw = peak.raw;
  // Setting the kind is what marks the candidate as found.
  c.kind = PlaneKind::luminance;
  return c;
}

MatchCandidate match_minimap_in_tab_map(const TabMapContext& context, const RgbaImage& crop,
                                        std::uint64_t n, std::optional<ExpectedPoint> expected,
                                        std::optional<ExcludedSquare> excluded) {
  const Plane& plane = context.planes[0];
  // Tested before the patch is built, so an unusable size costs no resampling.
  if (n < MIN_SIZE || n >= plane.width || n >= plane.height) return {};
  return search_tab_map_patch(context, make_annular_patch(crop, n, RING_INNER_RATIO), expected,
                              excluded);
}

std::vector<MatchCandidate> search_hud_scales(std::span<const std::uint64_t> sizes,
                                              const TabMapContext& context, const RgbaImage& crop,
                                              std::optional<ExpectedPoint> expected) {
  std::vector<MatchCandidate> found;
  for (const std::uint64_t n : sizes) {
    const MatchCandidate c = match_minimap_in_tab_map(context, crop, n, expected, std::nullopt);
    // Misses are dropped, so an index into the result does not correspond to an index into sizes.
    if (c.kind != PlaneKind::none) found.push_back(c);
  }
  return found;
}

std::vector<MatchCandidate> run_hud_scale_half(const HudScaleHalf& half) {
  return search_hud_scales(half.sizes, half.context, half.crop, half.expected);
}

std::vector<MatchCandidate> search_hud_scales_parallel(const TabMapContext& context,
                                                       const RgbaImage& crop,
                                                       std::optional<ExpectedPoint> expected,
                                                       std::span<const std::uint64_t> first,
                                                       std::span<const std::uint64_t> second) {
  // Holds references to the context and the crop and a view of the sizes, so all of them must
  // outlive the helper thread.
  const HudScaleHalf first_half{context, crop, expected, first};
  std::vector<MatchCandidate> found;
  // The helper alone writes found until it is joined. An exception leaving this noexcept function
  // would terminate the process, so it is caught inside and handed to internal_error.
  std::optional<platform::NamedThread> helper = platform::start_named_thread("", 0, [&]() noexcept {
    try {
      found = run_hud_scale_half(first_half);
    } catch (...) {
      internal_error("HUD scale search");
    }
  });
  // Without the helper both halves run here, with the same answer.
  if (!helper) found = run_hud_scale_half(first_half);
  // Kept in a list of its own, because found may still be being written by the helper.
  std::vector<MatchCandidate> rest = search_hud_scales(second, context, crop, expected);
  // The join must come before found is read. Appending the second part afterwards keeps the order
  // of the serial search.
  if (helper) helper->join();
  found.insert(found.end(), rest.begin(), rest.end());
  return found;
}

MatchCandidate rematch_in_tab_map(const TabMapContext& context, const RgbaImage& crop,
                                  const MatchCandidate& expected, const TemplateSet& templates) {
  if (expected.template_index != context.template_index) return {};
  // Reverses the scale computed by search_tab_map_patch: 0.133 * 300 rounds back to 40 cells.
  const auto n =
      saturating_cast<std::uint64_t>(std::round(context.cells_per_unit_x * expected.scale));
  const ExpectedPoint near{expected.x, expected.y, REMATCH_MARGIN};
  const MatchCandidate direct = match_minimap_in_tab_map(context, crop, n, near, std::nullopt);
  if (direct.kind != PlaneKind::none && direct.score >= DIRECT_ACCEPTANCE) return direct;

  const Plane& plane = context.planes[0];
  // The size limits of match_minimap_in_tab_map again, since the patch is built here without going
  // through it.
  if (n <= 9 || n >= std::min(plane.width, plane.height)) return {};
  Plane patch = make_annular_patch(crop, n, RING_INNER_RATIO);
  // Without a masked cell the patch equals the one that has just failed, so a second search could
  // not do better.
  if (!mask_hud_cells(patch, crop)) return {};
  const MatchCandidate masked = search_tab_map_patch(context, patch, near, std::nullopt);
  // Written as a negated comparison so that a NaN score is rejected too.
  if (masked.kind == PlaneKind::none || !(masked.score >= MASKED_ACCEPTANCE)) return {};
  // Offsets are measured in minimap widths and heights. The 3-cell margin alone does not ensure
  // closeness: it is 0.075 of a 40-cell minimap but 0.3 of a 10-cell one.
  const float distance =
      std::hypot((masked.x - expected.x) / expected.scale,
                 (masked.y - expected.y) / candidate_y_scale(expected, templates));
  return distance < MASKED_MAX_DISTANCE ? masked : MatchCandidate{};
}

}  // namespace zn
