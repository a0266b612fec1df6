// The landmark descriptor: the minimap's terrain ring on a 32 x 32 grid, high-passed and
// stored as bytes, and the masked correlation that compares two of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/rgba_image.hpp"

namespace zn {

inline constexpr std::size_t LANDMARK_GRID = 32;
inline constexpr std::size_t LANDMARK_CELLS = LANDMARK_GRID * LANDMARK_GRID;

// Cell (row i, column j) at 32 i + j; 0 is a masked cell, 1 to 255 the high-passed
// luminance plus 128.
using LandmarkDescriptor = std::array<std::uint8_t, LANDMARK_CELLS>;

// Below this variance per cell (byte units squared) a descriptor counts as without contrast.
inline constexpr double LANDMARK_MIN_SAMPLE_VARIANCE = 4;

LandmarkDescriptor make_landmark_descriptor(const RgbaImage& minimap);

// The correlation over the cells valid in both; 0 with fewer than 350 of them or too little
// contrast in either.
float compare_landmark_descriptors(const LandmarkDescriptor& a, const LandmarkDescriptor& b);

}  // namespace zn
