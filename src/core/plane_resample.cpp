#include "core/plane_resample.hpp"

#include <algorithm>
#include <cmath>

#include "core/internal_error.hpp"

namespace zn {
namespace {

float box_value(std::span<const float> source, std::size_t ws, std::size_t hs, std::size_t wn,
                std::size_t hn, std::size_t x, std::size_t y) {
  const std::size_t r0 = hs * y / hn;
  const std::size_t r1 = hs * (y + 1) / hn;
  const std::size_t c0 = ws * x / wn;
  const std::size_t c1 = ws * (x + 1) / wn;
  float total = 0.0f;
  for (std::size_t r = r0; r < r1; ++r) {
    float row_sum = 0.0f;
    for (std::size_t c = c0; c < c1; ++c) row_sum += source[r * ws + c];
    total += row_sum;
  }
  return total / static_cast<float>((c1 - c0) * (r1 - r0));
}

// Source coordinate of a new cell's centre, clamped to the source's cells.
float bilinear_coordinate(std::size_t index, std::size_t source_size, std::size_t new_size) {
  const float s = (static_cast<float>(index) + 0.5f) * static_cast<float>(source_size) /
                      static_cast<float>(new_size) -
                  0.5f;
  return std::clamp(s, 0.0f, static_cast<float>(source_size - 1));
}

float bilinear_value(std::span<const float> source, std::size_t ws, std::size_t hs, std::size_t wn,
                     std::size_t hn, std::size_t x, std::size_t y) {
  const float sy = bilinear_coordinate(y, hs, hn);
  const float sx = bilinear_coordinate(x, ws, wn);
  const auto r0 = static_cast<std::size_t>(std::floor(sy));
  const std::size_t r1 = std::min(r0 + 1, hs - 1);
  const auto c0 = static_cast<std::size_t>(std::floor(sx));
  const std::size_t c1 = std::min(c0 + 1, ws - 1);
  const float fy = sy - static_cast<float>(r0);
  const float fx = sx - static_cast<float>(c0);
  const auto v = [&](std::size_t r, std::size_t c) { return source[r * ws + c]; };
  return ((1.0f - fx) * v(r1, c0) + fx * v(r1, c1)) * fy +
         ((1.0f - fx) * v(r0, c0) + fx * v(r0, c1)) * (1.0f - fy);
}

}  // namespace

Plane resample_plane_window(std::span<const float> source, std::size_t source_width,
                            std::size_t source_height, std::size_t new_width,
                            std::size_t new_height, std::size_t x0, std::size_t x1, std::size_t y0,
                            std::size_t y1) {
  if (source.size() != source_width * source_height) {
    internal_error("resample source does not match its size");
  }
  Plane plane;
  plane.width = x1 > x0 ? x1 - x0 : 0;
  plane.height = y1 > y0 ? y1 - y0 : 0;
  plane.values.reserve(plane.width * plane.height);
  plane.weights.assign(plane.width * plane.height, 1.0f);
  if (plane.width == 0 || plane.height == 0) return plane;
  if (x1 > new_width || y1 > new_height || source.empty()) {
    internal_error("resample window outside the new size or of an empty source");
  }

  const bool box = source_width >= 2 * new_width && source_height >= 2 * new_height;
  const auto value_at = box ? box_value : bilinear_value;
  for (std::size_t y = y0; y < y1; ++y) {
    for (std::size_t x = x0; x < x1; ++x) {
      plane.values.push_back(
          value_at(source, source_width, source_height, new_width, new_height, x, y));
    }
  }
  return plane;
}

}  // namespace zn
