// The region pictures carried in the program: one of the whole map ("sanctuary") and one
// per route area, decoded one at a time for the views that show them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.hpp"

namespace zn {

inline constexpr const char* WHOLE_MAP_PICTURE_KEY = "sanctuary";
inline constexpr const char* MISSING_PICTURE_TEXT = "지도 이미지가 없습니다";

// Declared in this order so that the image goes before the pixels it is drawn from.
struct RegionImage {
  std::string key;
  std::vector<std::uint8_t> pixels;  // premultiplied BGRA, rows top-down
  platform::CanvasImage image;       // over pixels, no copy
};

// The embedded WebP of a picture key, compared byte for byte; empty for an unknown key.
std::span<const std::uint8_t> region_picture_data(std::string_view key);

// Decodes a WebP picture for drawing. The error is the decoder's, or the canvas's when the
// image over the pixels cannot be made.
[[nodiscard]] std::expected<RegionImage, platform::CanvasError> decode_region_image(
    std::string key, std::span<const std::uint8_t> webp);

// Makes slot hold the picture of key, decoding it unless slot already holds it. On failure
// slot keeps what it held.
platform::CanvasResult load_region_image(std::optional<RegionImage>& slot, std::string_view key);

}  // namespace zn
