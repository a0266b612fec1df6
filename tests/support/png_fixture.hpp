// PNG pictures made in the tests, for readers that take encoded bytes.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace zn::test {

// format: PNG_FORMAT_GRAY, PNG_FORMAT_RGBA, ...; pixels row-major without padding.
inline std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t>& pixels,
                                            std::uint32_t width, std::uint32_t height,
                                            std::uint32_t format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

}  // namespace zn::test
