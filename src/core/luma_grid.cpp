#include "core/luma_grid.hpp"

#include <algorithm>
#include <cmath>

#include "core/internal_error.hpp"
#include "core/numeric.hpp"
#include "kernels/cpu_dispatch.hpp"
#include "kernels/luma_grid.hpp"

namespace zn {
namespace {

// The kernel's index arithmetic is 32-bit.
constexpr std::size_t AVX2_MAX_EXTENT = 32768;

std::size_t derived_rows(const RgbaImage& image, std::size_t columns) {
  const float rows = static_cast<float>(image.height) * static_cast<float>(columns) /
                     static_cast<float>(std::max<std::uint32_t>(image.width, 1));
  return saturating_cast<std::size_t>(std::round(rows));
}

}  // namespace

Plane frame_to_luma_grid(const RgbaImage& image, std::size_t columns,
                         std::optional<std::size_t> rows) {
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  if (image.pixels.size() != width * height * 4) {
    internal_error("RGBA picture size does not match its pixels");
  }
  Plane plane;
  plane.width = std::max<std::size_t>(columns, 4);
  plane.height = std::max<std::size_t>(rows ? *rows : derived_rows(image, plane.width), 4);
  plane.values.resize(plane.width * plane.height);
  plane.weights.resize(plane.width * plane.height);

  const bool avx2 = fast_kernels_available() && columns >= 8 && plane.height <= height &&
                    plane.width <= width && width <= AVX2_MAX_EXTENT && height <= AVX2_MAX_EXTENT;
  (avx2 ? luma_grid_avx2 : luma_grid_scalar)(image.pixels.data(), width, height, plane.width,
                                             plane.height, plane.values.data(),
                                             plane.weights.data());
  return plane;
}

}  // namespace zn
