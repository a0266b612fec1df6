#include "core/screen_rect.hpp"

#include <algorithm>

#include "core/numeric.hpp"

namespace zn {
namespace {

struct Span {
  std::uint32_t start;
  std::uint32_t length;
};

// One axis: clamp the start into the picture first, then cut the length at the far edge.
Span span_to_pixels(std::uint32_t extent, float start, float length) {
  const float extent_f = static_cast<float>(extent);
  const float clamped = min_ignore_nan(max_ignore_nan(start * extent_f, 0.0f), extent_f - 1.0f);
  // Past 2^24 pixels extent - 1 rounds back up to extent in f32; the integer clamp keeps the
  // start inside the picture there.
  const std::uint32_t first = std::min(saturating_cast<std::uint32_t>(clamped), extent - 1);
  const std::uint32_t wanted = saturating_cast<std::uint32_t>(length * extent_f);
  return {first, wanted == 0 ? 1u : std::min(wanted, extent - first)};
}

}  // namespace

PixelRect norm_rect_to_pixels(std::uint32_t width, std::uint32_t height, NormRect rect) {
  // Callers guarantee a picture of at least 1 x 1; a zero size is treated as 1.
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  const Span x = span_to_pixels(width, rect.x, rect.width);
  const Span y = span_to_pixels(height, rect.y, rect.height);
  return {x.start, y.start, x.length, y.length};
}

}  // namespace zn
