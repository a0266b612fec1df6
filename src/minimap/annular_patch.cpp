#include "minimap/annular_patch.hpp"

#include <cstddef>

#include "core/local_mean.hpp"
#include "core/luma_grid.hpp"
#include "core/numeric.hpp"

namespace zn {
namespace {

constexpr float OUTER_RATIO = 0.44f;
constexpr float MIN_INNER_RADIUS = 1.5f;
constexpr std::uint64_t MIN_SAMPLED_CELLS = 4;
constexpr std::uint64_t RING_PATCH_CELLS = 48;
constexpr float RING_PATCH_INNER_RATIO = 0.1f;
constexpr std::size_t RING_PATCH_HIGH_PASS = 4;

}  // namespace

Plane make_annular_patch(const RgbaImage& crop, std::uint64_t n, float inner_ratio) {
  const auto cells = static_cast<std::size_t>(n);
  if (n < MIN_SAMPLED_CELLS) {
    return Plane{std::vector<float>(cells * cells, 0.0f), std::vector<float>(cells * cells, 0.0f),
                 cells, cells};
  }
  Plane patch = frame_to_luma_grid(crop, cells, cells);
  const double centre = static_cast<double>(n) / 2;
  const double outer = OUTER_RATIO * static_cast<float>(n);
  const double inner = max_ignore_nan(inner_ratio * static_cast<float>(n), MIN_INNER_RADIUS);
  for (std::size_t row = 0; row < cells; ++row) {
    const double dy = static_cast<double>(row) + 0.5 - centre;
    for (std::size_t col = 0; col < cells; ++col) {
      const double dx = static_cast<double>(col) + 0.5 - centre;
      const double d2 = dx * dx + dy * dy;
      if (d2 < inner * inner || d2 > outer * outer) patch.weights[row * cells + col] = 0.0f;
    }
  }
  return patch;
}

Plane minimap_ring_patch(const RgbaImage& crop) {
  return remove_local_mean(make_annular_patch(crop, RING_PATCH_CELLS, RING_PATCH_INNER_RATIO),
                           RING_PATCH_HIGH_PASS);
}

}  // namespace zn
