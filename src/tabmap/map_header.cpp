#include "tabmap/map_header.hpp"

#include <algorithm>

namespace zn {

NormRect map_header_rect(std::uint32_t width, std::uint32_t height) {
  const float ratio = static_cast<float>(height) / static_cast<float>(width);
  return {0.5f - 0.371f * ratio, 0.066f, 0.082f * ratio, 0.069f};
}

PixelRect map_header_pixels(std::uint32_t width, std::uint32_t height) {
  PixelRect rect = norm_rect_to_pixels(width, height, map_header_rect(width, height));
  // norm_rect_to_pixels takes an empty capture as 1 x 1; its strip must stay empty.
  rect.x = std::min(rect.x, width);
  rect.y = std::min(rect.y, height);
  rect.width = std::min(rect.width, width - rect.x);
  rect.height = std::min(rect.height, height - rect.y);
  return rect;
}

RgbaImage crop_map_header(const CapturedFrame& frame) {
  const PixelRect rect = map_header_pixels(frame.width, frame.height);
  return crop(frame, rect.x, rect.y, rect.width, rect.height);
}

}  // namespace zn
