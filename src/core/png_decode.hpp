// PNG pictures decoded to 8-bit grey or to RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/rgba_image.hpp"

namespace zn {

// An 8-bit grey picture, row-major, one byte per pixel.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Nothing when the bytes are not a PNG that decodes, or declare more than 8192 pixels a side
// or 4096 x 4096 pixels in all. Colour pictures are converted; a grey
// picture comes out unchanged.
std::optional<GreyImage> decode_png_grey(std::span<const std::uint8_t> png);
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

}  // namespace zn
