// An image plane: f32 cell values with a weight per cell (0 = masked, 1 = valid), row-major.
#pragma once

#include <cstddef>
#include <vector>

namespace zn {

struct Plane {
  std::vector<float> values;   // width x height
  std::vector<float> weights;  // same layout
  std::size_t width = 0;
  std::size_t height = 0;
};

}  // namespace zn
