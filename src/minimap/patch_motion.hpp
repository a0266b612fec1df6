// How far the terrain moved between two ring patches of the minimap taken on different
// frames: a consensus of local shift searches, a check of a claimed displacement, and the
// motion measure of the per-frame tracking.
//
// A patch is a PATCH_SIZE x PATCH_SIZE plane, row-major, weights 0 or 1; any other size is a
// programming error and stops the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/plane.hpp"

namespace zn {

inline constexpr std::size_t PATCH_SIZE = 48;

// Terrain at reference cell (x, y) shows at new cell (x + dx, y + dy); meaningful only when
// found is 1.
struct PatchShift {
  std::uint32_t found = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

// The same in patch widths (one cell is 1 / PATCH_SIZE).
struct PatchMotion {
  std::uint32_t found = 0;
  float dx = 0;
  float dy = 0;
};

// Correlation over every second row and column of the reference with the current patch displaced
// by (dx + half_x / 2, dy + half_y / 2) cells; 0 with fewer than 80 cells valid in both or
// with a per-sample variance of at most 4 on either side.
double patch_correlation_at(const Plane& reference, const Plane& current, std::int32_t dx,
                            std::int32_t dy, bool half_x, bool half_y);

// The shift that at least three of four 10 x 10 windows vote for, each searching +-6 cells
// and voting only for a clear best.
PatchShift find_patch_shift(const Plane& reference, const Plane& current);

// Whether the view's claimed motion (dx, dy) in patch widths, under which the terrain moves by
// -PATCH_SIZE x (dx, dy) cells, shows clearly in the patches and stands out from no motion.
// Displacements beyond half a patch, or NaN, are refused.
bool confirm_displacement(const Plane& reference, const Plane& current, float dx, float dy);

// The known shift when it was found, else the patches' own shift in patch widths.
PatchMotion measure_patch_motion(const PatchMotion& known, const Plane& reference,
                                 const Plane& current);

}  // namespace zn
