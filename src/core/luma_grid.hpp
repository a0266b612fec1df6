// The luminance grid every matcher starts from: box-sampled means of an RGBA picture with
// a validity mask (dark pixels, or bright ones close to grey).
#pragma once

#include <cstddef>
#include <optional>

#include "core/plane.hpp"
#include "core/rgba_image.hpp"

namespace zn {

// max(columns, 4) columns; max(rows, 4) rows, or without rows as many as keep the
// picture's aspect (at least 4).
Plane frame_to_luma_grid(const RgbaImage& image, std::size_t columns,
                         std::optional<std::size_t> rows = std::nullopt);

}  // namespace zn
