#include "core/png_decode.hpp"

#include <png.h>

namespace zn {
namespace {

// Well above every picture the program decodes (embedded pictures, screens up to
// 3840 x 2160), and checked before the header's size is reserved: a few bytes of header
// can declare gigabytes.
constexpr std::uint32_t MAX_SIDE = 8192;
constexpr std::uint64_t MAX_PIXELS = std::uint64_t{4096} * 4096;

struct Decoded {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> pixels;
};

// libpng's simplified reader: no longjmp reaches our code, errors come back as return values.
std::optional<Decoded> decode(std::span<const std::uint8_t> png, std::uint32_t format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  if (image.width > MAX_SIDE || image.height > MAX_SIDE ||
      std::uint64_t{image.width} * image.height > MAX_PIXELS) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = format;
  Decoded out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  const bool read = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!read) return std::nullopt;
  return out;
}

}  // namespace

std::optional<GreyImage> decode_png_grey(std::span<const std::uint8_t> png) {
  auto decoded = decode(png, PNG_FORMAT_GRAY);
  if (!decoded) return std::nullopt;
  return GreyImage{decoded->width, decoded->height, std::move(decoded->pixels)};
}

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
  auto decoded = decode(png, PNG_FORMAT_RGBA);
  if (!decoded) return std::nullopt;
  return RgbaImage{decoded->width, decoded->height, std::move(decoded->pixels)};
}

}  // namespace zn
