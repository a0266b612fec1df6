#include "shell/region_image.hpp"

#include <webp/decode.h>

#include <array>
#include <limits>

#include "core/embedded_assets.hpp"

namespace zn {

namespace {

constexpr std::array<std::string_view, 18> PICTURE_KEYS = {
    "sanctuary",
    "kehjistan-north-desert",
    "nahantu-kurast",
    "nahantu-samuk",
    "kehjistan-coast",
    "kehjistan-geakul",
    "kehjistan-fields-of-hatred",
    "dry-steppes-north",
    "dry-steppes-jirandai",
    "dry-steppes-fields-of-hatred",
    "fractured-peaks-nw",
    "fractured-peaks-ne",
    "hawezar-marsh",
    "hawezar-wejinani",
    "scosglen-forest",
    "scosglen-marowen",
    "skovos-east",
    "skovos-west",
};

const char* webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
    default:
      return "failed";
  }
}

platform::CanvasError webp_error(VP8StatusCode status) {
  return platform::CanvasError{0, std::string("WebP: ") + webp_status_text(status)};
}

}  // namespace

std::span<const std::uint8_t> region_picture_data(std::string_view key) {
  for (std::string_view known : PICTURE_KEYS) {
    if (known == key) return embedded_asset("regions/" + std::string(key) + ".webp");
  }
  return {};
}

std::expected<RegionImage, platform::CanvasError> decode_region_image(
    std::string key, std::span<const std::uint8_t> webp) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(webp_error(VP8_STATUS_INVALID_PARAM));
  if (const VP8StatusCode status = WebPGetFeatures(webp.data(), webp.size(), &config.input);
      status != VP8_STATUS_OK) {
    return std::unexpected(webp_error(status));
  }
  const int width = config.input.width;
  const int height = config.input.height;
  if (auto refused = platform::canvas_size_error(width, height)) {
    return std::unexpected(*refused);
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  // Canvases take premultiplied pixels: a translucent picture decoded straight would show
  // too bright.
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = 4 * width;
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode status = WebPDecode(webp.data(), webp.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected(webp_error(status));
  auto image = platform::create_canvas_image(pixels, width, height);
  if (!image) return std::unexpected(image.error());
  // Moving the buffer keeps its memory where the image points.
  return RegionImage{std::move(key), std::move(pixels), std::move(*image)};
}

platform::CanvasResult load_region_image(std::optional<RegionImage>& slot, std::string_view key) {
  if (slot && slot->key == key) return {};
  const auto webp = region_picture_data(key);
  if (webp.empty()) return std::unexpected(platform::CanvasError{0, MISSING_PICTURE_TEXT});
  auto decoded = decode_region_image(std::string(key), webp);
  if (!decoded) return std::unexpected(decoded.error());
  slot.reset();
  slot = std::move(*decoded);
  return {};
}

}  // namespace zn
