// Size checks that turn a mismatched plane into a stop instead of an out-of-bounds read.
#pragma once

#include "core/plane.hpp"

namespace zn {

// Stops the program unless both lists hold exactly width x height cells.
void check_plane_size(const Plane& plane);

}  // namespace zn
