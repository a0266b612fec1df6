#include "vision/default_minimap_rect.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zn {
namespace {

constexpr std::uint8_t BAR_MAX_CHANNEL = 9;
constexpr std::uint32_t BAR_ROW_PROBES = 15;  // rows k H / 16, k = 1 to 15

bool is_dark_column(const CapturedFrame& frame, std::uint32_t column) {
  for (std::uint32_t k = 1; k <= BAR_ROW_PROBES; ++k) {
    const std::uint64_t row = std::uint64_t{k} * frame.height / 16;
    const std::uint8_t* p = &frame.pixels[(row * frame.width + column) * 4];
    if (std::max({p[0], p[1], p[2]}) > BAR_MAX_CHANNEL) return false;
  }
  return true;
}

// Column pairs 2i from the left and right edge that are both dark, counted until the first
// pair that is not or the scan limit.
std::uint32_t dark_bar_steps(const CapturedFrame& frame) {
  const std::uint64_t w = frame.width;
  const std::uint64_t h = frame.height;
  // A picture without its pixels has no bars to find.
  if (h == 0 || frame.pixels.size() < w * h * 4) return 0;
  const std::uint64_t excess = w > 2 * h ? w - 2 * h : 0;
  const std::uint64_t limit = excess / 2 - excess / 4;
  std::uint32_t steps = 0;
  while (steps < limit && is_dark_column(frame, 2 * steps) &&
         is_dark_column(frame, frame.width - 1 - 2 * steps)) {
    ++steps;
  }
  return steps;
}

}  // namespace

NormRect default_minimap_rect(const CapturedFrame& frame) {
  const float wf = static_cast<float>(std::max(frame.width, 1u));
  const float hf = static_cast<float>(std::max(frame.height, 1u));
  float x = std::max(0.6f, 1.0f - (0.018f * hf + 0.273f * hf) / wf);
  float y = 0.047f * hf / hf;
  float w = std::max(0.273f * hf / wf, 0.05f);
  float h = std::max(0.2f * hf / hf, 0.08f);
  x = std::min(x, 0.95f);
  y = std::min(y, 0.15f);
  w = std::min(w, 0.35f);
  h = std::min(h, 0.35f);
  if (static_cast<float>(frame.width) / hf > 2.0f) {
    x -= 2.0f * static_cast<float>(dark_bar_steps(frame)) / static_cast<float>(frame.width);
  }
  return {x, y, w, h};
}

}  // namespace zn
