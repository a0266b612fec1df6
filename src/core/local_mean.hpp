// Mask-aware high-pass filter: each valid cell minus the weighted mean of its box.
#pragma once

#include <cstddef>

#include "core/plane.hpp"

namespace zn {

// Valid cells (weight > 0) become value minus the weighted mean over the box of the given
// radius clipped to the plane; every other cell becomes 0. Weights are copied. Costs the
// same per cell whatever the radius.
Plane remove_local_mean(const Plane& plane, std::size_t radius);

}  // namespace zn
