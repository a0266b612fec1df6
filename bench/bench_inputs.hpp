// Deterministic inputs shared by the benchmarks: a capture-like picture of smooth terrain
// with grain and coloured specks, and high-passed planes made from it the way the
// matchers make theirs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

#include "core/local_mean.hpp"
#include "core/luma_grid.hpp"
#include "platform/cpu.hpp"
#include "support/plane_crop.hpp"

namespace zn::bench {

inline RgbaImage synthetic_capture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> grain(-18, 18);
  std::uniform_int_distribution<int> speck(0, 99);
  const double phase = std::uniform_real_distribution<double>(0, 6.28)(rng);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double terrain = 120 + 55 * std::sin(x * 0.011 + phase) * std::cos(y * 0.017) +
                             30 * std::sin((x + 2.0 * y) * 0.043 + phase);
      const int grey = std::clamp(static_cast<int>(terrain) + grain(rng), 0, 255);
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      const bool coloured = speck(rng) < 8;
      p[0] = static_cast<std::uint8_t>(coloured ? 255 : grey);
      p[1] = static_cast<std::uint8_t>(coloured ? grey / 3 : grey);
      p[2] = static_cast<std::uint8_t>(grey);
    }
  }
  return image;
}

// A luminance grid of the synthetic capture, high-passed with the given radius.
inline Plane high_passed_plane(std::size_t columns, std::size_t rows, std::uint32_t seed,
                               std::size_t radius = 5) {
  const RgbaImage capture = synthetic_capture(static_cast<std::uint32_t>(columns * 6),
                                              static_cast<std::uint32_t>(rows * 6), seed);
  return remove_local_mean(frame_to_luma_grid(capture, columns, rows), radius);
}

// Our two paths: the dispatched one (AVX2/FMA here) and the scalar one.
enum class Path { avx2, scalar };

// Holds the scalar path forced for as long as it lives.
class PathChoice {
 public:
  explicit PathChoice(Path path) {
    if (path == Path::scalar) {
      platform::SystemOverrides no_avx2;
      no_avx2.avx2 = false;
      scoped_.emplace(no_avx2);
    }
  }

 private:
  std::optional<platform::ScopedSystemOverrides> scoped_;
};

}  // namespace zn::bench
