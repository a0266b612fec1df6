// Small terrain templates of smooth random values for the matching tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "core/plane.hpp"
#include "core/template_set.hpp"

namespace zn::test {

// Values 0 to 1, noise smoothed over 3 x 3 cells so that resampling keeps the pattern.
inline std::vector<float> smooth_noise(std::size_t width, std::size_t height, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> raw(width * height);
  for (float& v : raw) v = noise(rng);
  std::vector<float> out(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      float sum = 0.0f;
      int n = 0;
      for (std::size_t yy = y ? y - 1 : 0; yy <= y + 1 && yy < height; ++yy) {
        for (std::size_t xx = x ? x - 1 : 0; xx <= x + 1 && xx < width; ++xx) {
          sum += raw[yy * width + xx];
          ++n;
        }
      }
      out[y * width + x] = sum / static_cast<float>(n);
    }
  }
  return out;
}

// A template with unrelated feature and luminance patterns; its aspect is the raster's.
inline TerrainTemplate noise_template(std::size_t width, std::size_t height, std::uint32_t seed) {
  TerrainTemplate t;
  t.name = "route-" + std::to_string(seed);
  t.width = width;
  t.height = height;
  t.aspect = static_cast<float>(width) / static_cast<float>(height);
  t.feature = smooth_noise(width, height, seed);
  t.luminance = smooth_noise(width, height, seed + 1000);
  return t;
}

inline Plane noise_plane(std::size_t width, std::size_t height, std::uint32_t seed) {
  return {smooth_noise(width, height, seed), std::vector<float>(width * height, 1.0f), width,
          height};
}

}  // namespace zn::test
