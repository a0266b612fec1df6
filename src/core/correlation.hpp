// Normalized cross-correlation searches of a patch plane over a search plane. Every
// reported score is an exact double-precision Pearson r rounded to f32.
#pragma once

#include <cstdint>
#include <optional>

#include "core/plane.hpp"
#include "kernels/sparse_correlation.hpp"

namespace zn {

struct CorrelationPeak {
  std::uint32_t found = 0;  // 0: the other fields carry no meaning
  float score = 0.0f;       // r under the polarity: the value peaks are compared by
  float raw = 0.0f;         // signed r
  std::int32_t x = 0;       // the patch's top-left cell in the search plane
  std::int32_t y = 0;
};

// 1: r; -1: -r (inverted contrast); anything else: |r|.
float apply_polarity(float r, std::int8_t polarity);

// The exact r of the patch with its top-left at (x, y); the search plane's weights mask
// the overlap, its values are taken as they are. None when the overlap is narrower or
// lower than 3, its coverage is below min_coverage, or a variance vanishes.
std::optional<float> correlate_at_offset(const Plane& search, const Plane& patch, std::int32_t x,
                                         std::int32_t y, float min_coverage);

// Offsets x0, x0 + stride, ... <= x1 (likewise y), which may leave the patch hanging over
// the search plane's edges. The first strictly best offset in row-major order wins.
CorrelationPeak search_correlation_window(const Plane& search, const Plane& patch, std::int32_t x0,
                                          std::int32_t x1, std::int32_t y0, std::int32_t y1,
                                          std::uint64_t stride, float min_coverage,
                                          std::int8_t polarity);

// Only the patch's cells of non-zero weight take part, and the patch must lie wholly
// inside the search plane: the window is clamped to such offsets. Stride 1 or 2.
CorrelationPeak sparse_correlation_search(const Plane& search, const Plane& patch, std::int32_t x0,
                                          std::int32_t x1, std::int32_t y0, std::int32_t y1,
                                          std::int32_t stride, std::int8_t polarity);

}  // namespace zn
