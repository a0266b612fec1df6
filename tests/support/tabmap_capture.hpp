// Tab-map captures made from the embedded templates, with exact ground truth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/rgba_image.hpp"
#include "core/template_set.hpp"

namespace zn::test {

// The template's luminance plane as grey with mild noise, the template as wide as the
// screen from its top-left corner (its bottom rows cut off): placement x 0, y 0, scale 1.
inline RgbaImage tab_capture_of(const TerrainTemplate& t, std::uint32_t width, std::uint32_t height,
                                std::uint32_t seed) {
  RgbaImage plane{static_cast<std::uint32_t>(t.width), static_cast<std::uint32_t>(t.height),
                  std::vector<std::uint8_t>(t.width * t.height * 4, 255)};
  for (std::size_t i = 0; i < t.width * t.height; ++i) {
    const auto v = static_cast<std::uint8_t>(std::lround(t.luminance[i] * 255.0f));
    for (int c = 0; c < 3; ++c) plane.pixels[i * 4 + c] = v;
  }
  const auto full_height = static_cast<std::uint32_t>(std::lround(width / t.aspect));
  RgbaImage screen = crop(resize_triangle(plane, width, full_height), 0, 0, width, height);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-4, 4);
  for (std::size_t i = 0; i < screen.pixels.size(); i += 4) {
    const int v = std::clamp(screen.pixels[i] + noise(rng), 0, 255);
    for (int c = 0; c < 3; ++c) screen.pixels[i + c] = static_cast<std::uint8_t>(v);
  }
  return screen;
}

}  // namespace zn::test
