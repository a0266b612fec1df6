#include "core/rgba_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zn {
namespace {

// The source samples and normalised weights behind one output sample.
struct FilterTap {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

std::vector<FilterTap> triangle_taps(std::uint32_t source_size, std::uint32_t target_size) {
  const float ratio = static_cast<float>(source_size) / static_cast<float>(target_size);
  const float spread = std::max(ratio, 1.0f);
  std::vector<FilterTap> taps(target_size);
  for (std::uint32_t out = 0; out < target_size; ++out) {
    const float centre = (static_cast<float>(out) + 0.5f) * ratio;
    const auto last_index = static_cast<std::int64_t>(source_size) - 1;
    const std::int64_t left = std::clamp(static_cast<std::int64_t>(std::floor(centre - spread)),
                                         std::int64_t{0}, last_index);
    const std::int64_t right =
        std::clamp(static_cast<std::int64_t>(std::ceil(centre + spread)), left + 1, last_index + 1);
    FilterTap& tap = taps[out];
    tap.first = static_cast<std::uint32_t>(left);
    float sum = 0.0f;
    for (std::int64_t i = left; i < right; ++i) {
      const float d = (static_cast<float>(i) - (centre - 0.5f)) / spread;
      const float w = std::max(0.0f, 1.0f - std::fabs(d));
      tap.weights.push_back(w);
      sum += w;
    }
    if (sum > 0.0f) {
      for (float& w : tap.weights) w /= sum;
    }
  }
  return taps;
}

std::uint8_t to_byte(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

}  // namespace

RgbaImage crop(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
               std::uint32_t height) {
  x = std::min(x, image.width);
  y = std::min(y, image.height);
  width = std::min(width, image.width - x);
  height = std::min(height, image.height - y);
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  const std::size_t row_bytes = std::size_t{width} * 4;
  for (std::uint32_t r = 0; r < height; ++r) {
    const auto from = image.pixels.begin() +
                      static_cast<std::ptrdiff_t>((std::size_t{y + r} * image.width + x) * 4);
    std::copy_n(from, row_bytes, out.pixels.begin() + static_cast<std::ptrdiff_t>(r * row_bytes));
  }
  return out;
}

RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == 0 || image.height == 0) return {};
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  const std::size_t source_row = std::size_t{image.width} * 4;

  const std::vector<FilterTap> rows = triangle_taps(image.height, height);
  std::vector<float> columns_pass(source_row * height, 0.0f);
  for (std::uint32_t out_y = 0; out_y < height; ++out_y) {
    float* target = &columns_pass[out_y * source_row];
    const FilterTap& tap = rows[out_y];
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const std::uint8_t* source = &image.pixels[(tap.first + k) * source_row];
      for (std::size_t i = 0; i < source_row; ++i) {
        target[i] += tap.weights[k] * static_cast<float>(source[i]);
      }
    }
  }

  const std::vector<FilterTap> columns = triangle_taps(image.width, width);
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t out_y = 0; out_y < height; ++out_y) {
    const float* source = &columns_pass[out_y * source_row];
    std::uint8_t* target = &out.pixels[std::size_t{out_y} * width * 4];
    for (std::uint32_t out_x = 0; out_x < width; ++out_x) {
      const FilterTap& tap = columns[out_x];
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float* pixel = &source[(tap.first + k) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += tap.weights[k] * pixel[c];
      }
      for (int c = 0; c < 4; ++c) target[out_x * 4 + static_cast<std::size_t>(c)] = to_byte(sum[c]);
    }
  }
  return out;
}

}  // namespace zn
