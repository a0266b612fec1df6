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

}  // namespace zn
