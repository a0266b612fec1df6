// A plane's values scaled to a new size, of which only a window is produced.
#pragma once

#include <cstddef>
#include <span>

#include "core/plane.hpp"

namespace zn {

// Cells [x0, x1) x [y0, y1) of the source_width x source_height values scaled to
// new_width x new_height; all weights 1. Box averages when the source is at least twice
// the new size on both axes, otherwise bilinear with half-pixel centres. The window must
// lie inside the new size (checked).
Plane resample_plane_window(std::span<const float> source, std::size_t source_width,
                            std::size_t source_height, std::size_t new_width,
                            std::size_t new_height, std::size_t x0, std::size_t x1, std::size_t y0,
                            std::size_t y1);

}  // namespace zn
