#include "minimap/landmark_descriptor.hpp"

#include <cmath>

#include "core/local_mean.hpp"
#include "core/luma_grid.hpp"
#include "core/pearson_sums.hpp"

namespace zn {
namespace {

// The ring between radii 3.2 and 14.08 cells: the player arrow inside and the round frame
// outside carry nothing of the place.
constexpr float RING_INNER_SQUARED = 10.24f;
constexpr float RING_OUTER_SQUARED = 198.2464f;
constexpr std::size_t HIGH_PASS_RADIUS = 3;
constexpr double MIN_COMMON_CELLS = 350;

bool in_ring(std::size_t row, std::size_t column) {
  const float half = static_cast<float>(LANDMARK_GRID) / 2;
  const float dy = static_cast<float>(row) + 0.5f - half;
  const float dx = static_cast<float>(column) + 0.5f - half;
  const float d2 = dy * dy + dx * dx;
  return RING_INNER_SQUARED <= d2 && d2 <= RING_OUTER_SQUARED;
}

std::uint8_t to_byte(float high_passed) {
  if (std::isnan(high_passed)) return 0;
  const float shifted = std::round(high_passed + 128.0f);
  if (!(shifted >= 1.0f)) return 1;
  if (shifted >= 255.0f) return 255;
  return static_cast<std::uint8_t>(shifted);
}

}  // namespace

LandmarkDescriptor make_landmark_descriptor(const RgbaImage& minimap) {
  Plane grid = frame_to_luma_grid(minimap, LANDMARK_GRID, LANDMARK_GRID);
  for (std::size_t row = 0; row < LANDMARK_GRID; ++row) {
    for (std::size_t column = 0; column < LANDMARK_GRID; ++column) {
      if (!in_ring(row, column)) grid.weights[row * LANDMARK_GRID + column] = 0.0f;
    }
  }
  const Plane high_passed = remove_local_mean(grid, HIGH_PASS_RADIUS);
  LandmarkDescriptor descriptor{};
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k) {
    descriptor[k] = high_passed.weights[k] == 0.0f ? 0 : to_byte(high_passed.values[k]);
  }
  return descriptor;
}

float compare_landmark_descriptors(const LandmarkDescriptor& a, const LandmarkDescriptor& b) {
  PearsonSums sums;
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k) {
    if (a[k] == 0 || b[k] == 0) continue;
    sums.add(static_cast<double>(a[k]) - 128, static_cast<double>(b[k]) - 128);
  }
  if (sums.n < MIN_COMMON_CELLS) return 0.0f;
  return static_cast<float>(sums.correlation(LANDMARK_MIN_SAMPLE_VARIANCE).value_or(0));
}

}  // namespace zn
