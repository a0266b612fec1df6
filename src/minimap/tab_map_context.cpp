#include "minimap/tab_map_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/luma_grid.hpp"
#include "core/numeric.hpp"
#include "core/plane_resample.hpp"

namespace zn {
namespace {

// Crops narrower or lower than this hold too little of the map to match a minimap in.
constexpr std::uint32_t MIN_CROP_PIXELS = 80;
// The grid aims at this many cells across the area and at most this many along the crop's
// longer side.
constexpr float AREA_CELLS = 300.0f;
constexpr float MAX_CROP_CELLS = 400.0f;

// The target's area in fractions of the capture.
NormRect target_area(const CapturedFrame& frame, const MatchCandidate& registration,
                     std::uint64_t target, const TemplateSet& templates) {
  const TerrainTemplate& registered = template_at(templates, registration.template_index);
  const float s = registration.scale;
  const float h = tab_template_height(
      s, static_cast<float>(frame.width) / static_cast<float>(frame.height), registered);
  if (target == registration.template_index) return {registration.x, registration.y, s, h};
  const NormRect& r = registered.bounds;
  const NormRect& t = template_at(templates, target).bounds;
  return {registration.x + (t.x - r.x) * s / r.width, registration.y + (t.y - r.y) * h / r.height,
          s * t.width / r.width, h * t.height / r.height};
}

// Route bounds of zero width, or a degenerate registration, would give a mapping of
// infinities and NaNs that every later match would inherit.
bool usable(const NormRect& area) {
  return std::isfinite(area.x) && std::isfinite(area.y) && std::isfinite(area.width) &&
         std::isfinite(area.height) && area.width > 0 && area.height > 0;
}

Plane reduced(const Plane& level0, std::size_t divisor) {
  const std::size_t width = std::max<std::size_t>(level0.width / divisor, 2);
  const std::size_t height = std::max<std::size_t>(level0.height / divisor, 2);
  return resample_plane_window(level0.values, level0.width, level0.height, width, height, 0, width,
                               0, height);
}

bool describes(const TabMapContext& context, const MatchCandidate& registration,
               std::uint64_t target) {
  return context.template_index == target &&
         context.registered_template == registration.template_index &&
         context.registered_scale == registration.scale && context.registered_x == registration.x &&
         context.registered_y == registration.y;
}

}  // namespace

TabMapContextHandle update_tab_map_context(const CapturedFrame& frame,
                                           const MatchCandidate& registration,
                                           std::optional<std::uint64_t> target,
                                           TabMapContextHandle current,
                                           const TemplateSet& templates) {
  if (!target) return nullptr;
  if (current && describes(*current, registration, *target)) return current;

  const NormRect area = target_area(frame, registration, *target, templates);
  if (!usable(area)) return nullptr;
  const float W = static_cast<float>(frame.width);
  const float H = static_cast<float>(frame.height);
  const auto x0 =
      saturating_cast<std::uint32_t>(max_ignore_nan(area.x - 0.1f * area.width, 0.02f) * W);
  const auto y0 =
      saturating_cast<std::uint32_t>(max_ignore_nan(area.y - 0.1f * area.height, 0.13f) * H);
  const auto x1 =
      saturating_cast<std::uint32_t>(min_ignore_nan(area.x + 1.1f * area.width, 0.97f) * W);
  const auto y1 =
      saturating_cast<std::uint32_t>(min_ignore_nan(area.y + 1.1f * area.height, 0.94f) * H);
  if (x1 < x0 || y1 < y0) return nullptr;
  const std::uint32_t cw = x1 - x0;
  const std::uint32_t ch = y1 - y0;
  if (cw < MIN_CROP_PIXELS || ch < MIN_CROP_PIXELS) return nullptr;

  const float crop_w = static_cast<float>(cw);
  const float crop_h = static_cast<float>(ch);
  const float area_cells_per_pixel =
      min_ignore_nan(max_ignore_nan(AREA_CELLS / (area.width * W), 0.1f), 0.6f);
  const float f = min_ignore_nan(area_cells_per_pixel, MAX_CROP_CELLS / std::max(crop_w, crop_h));
  const auto columns = saturating_cast<std::size_t>(std::round(f * crop_w));

  auto context = std::make_shared<TabMapContext>();
  Plane& level0 = context->planes[0];
  // A crop around the target at the minimap matcher's scale: no registration grid matches it.
  level0 = frame_to_luma_grid(crop(frame, x0, y0, cw, ch), columns);
  context->planes[1] = reduced(level0, 2);
  context->planes[2] = reduced(level0, 4);

  const float gw = static_cast<float>(level0.width);
  const float gh = static_cast<float>(level0.height);
  context->template_index = *target;
  context->registered_template = registration.template_index;
  context->registered_scale = registration.scale;
  context->registered_x = registration.x;
  context->registered_y = registration.y;
  context->origin_x = (area.x * W - static_cast<float>(x0)) * gw / crop_w;
  context->origin_y = (area.y * H - static_cast<float>(y0)) * gh / crop_h;
  context->cells_per_unit_x = area.width * W * gw / crop_w;
  context->cells_per_unit_y = area.height * H * gh / crop_h;
  return context;
}

}  // namespace zn
