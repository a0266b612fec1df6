/*
 * Visits each grid cell in turn, averages the luminance of its sampled pixels and gives it weight
 * 1 or 0 by its share of valid samples. Spans, luminance and validity come from the shared header,
 * so a change to the summing order here must be matched in the AVX2 kernel.
 */
#include "kernels/luma_grid.hpp"

namespace zn {

void luma_grid_scalar(const std::uint8_t* pixels, std::size_t width, std::size_t height,
                      std::size_t columns, std::size_t rows, float* values, float* weights) {
  for (std::size_t i = 0; i < rows; ++i) {
    const LumaCellSpan ys = luma_cell_span(height, i, rows);
    for (std::size_t k = 0; k < columns; ++k) {
      const LumaCellSpan xs = luma_cell_span(width, k, columns);
      float sum = 0.0f;
      std::size_t samples = 0;
      std::size_t valid = 0;
      for (std::size_t y = ys.begin; y < ys.end; y += ys.step) {
        for (std::size_t x = xs.begin; x < xs.end; x += xs.step) {
          const std::uint8_t* p = pixels + (y * width + x) * 4;
          const float luma = pixel_luma(p[0], p[1], p[2]);
          sum += luma;
          ++samples;
          if (is_valid_luma_sample(p[0], p[1], p[2], luma)) ++valid;
        }
      }
      const std::size_t cell = i * columns + k;
      // Only a picture of zero width or height leaves a cell without samples; it then gets value 0
      // and weight 1.
      values[cell] = sum / static_cast<float>(std::max<std::size_t>(samples, 1));
      weights[cell] = is_valid_luma_cell(valid, samples) ? 1.0f : 0.0f;
    }
  }
}

}  // namespace zn
