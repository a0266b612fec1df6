// An 8-bit RGBA picture: row-major, four bytes R, G, B, A per pixel at (y * width + x) * 4.
// Screen captures (CapturedFrame) and every crop of them are of this type.
#pragma once

#include <cstdint>
#include <vector>

namespace zn {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

using CapturedFrame = RgbaImage;

// The part of (x, y, width, height) that lies inside the picture; empty when the rectangle
// starts past an edge.
RgbaImage crop(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height);

// Resamples to exactly width x height (each at least 1; an empty source gives an empty
// picture) with the triangle filter: weights max(0, 1 - |d|) over the distance d between
// sample centres in source pixels, normalised; when shrinking, d is divided by the reduction
// factor so that every source pixel counts. Vertical pass into floats first, then the
// horizontal pass; results rounded half away from zero and clamped to 0..255.
RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace zn
