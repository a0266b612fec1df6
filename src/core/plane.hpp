// An image plane: f32 cell values with a weight per cell (0 = masked, 1 = valid), row-major.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zn {

struct Plane {
  std::vector<float> values;   // width x height
  std::vector<float> weights;  // same layout
  std::size_t width = 0;
  std::size_t height = 0;
};

// The cells of weight > 0.
inline std::size_t valid_cell_count(const Plane& plane) {
  return static_cast<std::size_t>(
      std::ranges::count_if(plane.weights, [](float w) { return w > 0.0f; }));
}

}  // namespace zn
