// The round minimap as a plane: its luminance grid with the player's arrow in the middle and
// the frame at the rim masked out.
#pragma once

#include <cstdint>

#include "core/plane.hpp"
#include "core/rgba_image.hpp"

namespace zn {

// The crop sampled into n x n cells; only the ring from max(inner_ratio n, 1.5) to 0.44 n
// cells around the centre keeps its weights. Values are left as sampled. A size below 4
// cells, too small to sample, gives a plane with every cell masked.
Plane make_annular_patch(const RgbaImage& crop, std::uint64_t n, float inner_ratio);

// The 48 x 48 ring between 0.1 and 0.44 of the side, high-passed at radius 4: what the
// session and the registration thread compare frames with.
Plane minimap_ring_patch(const RgbaImage& crop);

}  // namespace zn
