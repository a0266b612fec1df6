// A window of a plane, values and weights, as a patch for the searches.
#pragma once

#include <cstddef>

#include "core/plane.hpp"

namespace zn {

inline Plane crop(const Plane& p, std::size_t x, std::size_t y, std::size_t width,
                  std::size_t height) {
  Plane out{{}, {}, width, height};
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      out.values.push_back(p.values[(y + r) * p.width + x + c]);
      out.weights.push_back(p.weights[(y + r) * p.width + x + c]);
    }
  }
  return out;
}

}  // namespace zn
