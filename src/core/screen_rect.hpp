// Rectangles of pixels, and turning a fractional rectangle into pixels that always lie inside
// the picture.
#pragma once

#include <cstdint>

#include "core/norm_geometry.hpp"

namespace zn {

// A rectangle of a picture's pixels.
struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// width and height are the picture's size, at least 1 each. The answer is always inside the
// picture and never empty: x <= W-1, y <= H-1, 1 <= width <= W-x, 1 <= height <= H-y.
PixelRect norm_rect_to_pixels(std::uint32_t width, std::uint32_t height, NormRect rect);

}  // namespace zn
