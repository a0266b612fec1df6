// The header strip of the Tab map, whose text names the area the map shows.
#pragma once

#include <cstdint>

#include "core/norm_geometry.hpp"
#include "core/rgba_image.hpp"
#include "core/screen_rect.hpp"

namespace zn {

// For a width x height capture; the strip keeps its shape on any aspect ratio.
NormRect map_header_rect(std::uint32_t width, std::uint32_t height);

// map_header_rect in pixels, inside the capture.
PixelRect map_header_pixels(std::uint32_t width, std::uint32_t height);

RgbaImage crop_map_header(const CapturedFrame& frame);

}  // namespace zn
