// Box-sampled luminance grid of an RGBA picture: the rules both kernels share, and the
// kernels themselves. Both fill columns x rows cell means and 0/1 weights, bit for bit alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zn {

// The helpers below have internal linkage: this header is compiled both with and without
// AVX2, and a merged inline copy could hand AVX2 code to the scalar path.

// Pixels [begin, end) of cell `index` of `count` along an extent, sampled every `step`.
struct LumaCellSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t step = 1;
};

static inline LumaCellSpan luma_cell_span(std::size_t extent, std::size_t index,
                                          std::size_t count) {
  LumaCellSpan span;
  span.begin = extent * index / count;
  span.end = std::min(std::max(extent * (index + 1) / count, span.begin + 1), extent);
  span.step = std::max<std::size_t>(1, (span.end > span.begin ? span.end - span.begin : 0) / 4);
  return span;
}

// Samples taken from a span: its pixels every step, as long as they stay inside.
static inline std::size_t luma_sample_count(const LumaCellSpan& span) {
  return span.end > span.begin ? (span.end - span.begin + span.step - 1) / span.step : 0;
}

static inline float pixel_luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (0.587f * static_cast<float>(g) + 0.299f * static_cast<float>(r)) +
         0.114f * static_cast<float>(b);
}

// Dark pixels of any colour count; bright ones only when close to grey.
static inline bool is_valid_luma_sample(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                        float luma) {
  if (!(luma >= 9.0f && luma <= 232.0f)) return false;
  if (luma <= 70.0f) return true;
  const int lo = std::min({r, g, b});
  const int hi = std::max({r, g, b});
  return lo * 50 >= hi * 19;
}

// At least 60% of the samples valid; a cell without samples counts as valid.
static inline bool is_valid_luma_cell(std::size_t valid, std::size_t samples) {
  return 10 * valid >= 6 * samples;
}

// `width` is also the row stride in pixels. Any sizes.
void luma_grid_scalar(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                      std::size_t columns, std::size_t rows, float* values, float* weights);

// Needs columns >= 8, columns <= width, rows <= height and width, height <= 32768.
void luma_grid_avx2(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                    std::size_t columns, std::size_t rows, float* values, float* weights);

}  // namespace zn
