#include "minimap/annular_patch.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/luma_grid.hpp"

namespace zn {
namespace {

// A grey picture whose every pixel passes the luminance grid's validity test, with a
// gradient so that cell values differ.
RgbaImage grey_crop(std::uint32_t side) {
  RgbaImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const auto grey = static_cast<std::uint8_t>(40 + (x + 2 * y) % 150);
      std::uint8_t* p = &image.pixels[(std::size_t{y} * side + x) * 4];
      p[0] = p[1] = p[2] = grey;
    }
  }
  return image;
}

float weight_at(const Plane& p, std::size_t col, std::size_t row) {
  return p.weights[row * p.width + col];
}

// Cells are kept from max(inner_ratio n, 1.5) to 0.44 n around the centre, measured to the
// cell's middle.
TEST(MakeAnnularPatch, KeepsTheRingOnly) {
  struct Case {
    std::uint64_t n;
    float inner_ratio;
    std::size_t col, row;
    bool kept;
  };
  const Case cases[] = {
      {20, 0.1f, 10, 10, false},   // at the centre: the player's arrow
      {20, 0.1f, 12, 10, true},    // 2.5 cells out, past the inner radius of 2
      {20, 0.18f, 12, 10, false},  // inside the wider inner radius of 3.6
      {20, 0.18f, 14, 10, true},   // 4.5 cells out
      {20, 0.1f, 18, 10, true},    // 8.5 cells out, inside 8.8
      {20, 0.1f, 19, 10, false},   // 9.5 cells out: the frame
      {20, 0.1f, 17, 17, false},   // a corner cell, 7.5 x sqrt(2) out
      {13, 0.1f, 7, 7, false},     // sqrt(2) out: inside the floor of 1.5 cells, not 1.3
      {13, 0.1f, 8, 6, true},      // 2 cells out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", ratio " << c.inner_ratio << ", cell "
                                    << c.col << ", " << c.row);
    const Plane patch = make_annular_patch(grey_crop(216), c.n, c.inner_ratio);
    ASSERT_EQ(patch.width, c.n);
    ASSERT_EQ(patch.height, c.n);
    EXPECT_EQ(weight_at(patch, c.col, c.row), c.kept ? 1.0f : 0.0f);
  }
}

// Masking changes only weights: values are the luminance grid's, and cells the grid masks
// (saturated pixels) stay masked inside the ring.
TEST(MakeAnnularPatch, KeepsTheSampledValuesAndTheGridsMask) {
  RgbaImage crop = grey_crop(120);
  // Saturated red over the cell (14, 10) of a 20-cell grid (6 pixels a cell).
  for (std::uint32_t y = 60; y < 66; ++y) {
    for (std::uint32_t x = 84; x < 90; ++x) {
      std::uint8_t* p = &crop.pixels[(std::size_t{y} * 120 + x) * 4];
      p[0] = 250;
      p[1] = p[2] = 20;
    }
  }
  const Plane grid = frame_to_luma_grid(crop, 20, 20);
  const Plane patch = make_annular_patch(crop, 20, 0.1f);
  EXPECT_EQ(patch.values, grid.values);
  EXPECT_EQ(weight_at(patch, 14, 10), 0.0f);
  EXPECT_EQ(weight_at(patch, 15, 10), 1.0f);
}

TEST(MakeAnnularPatch, TooSmallToSampleIsAllMasked) {
  const Plane patch = make_annular_patch(grey_crop(30), 3, 0.1f);
  EXPECT_EQ(patch.width, 3u);
  EXPECT_EQ(patch.height, 3u);
  EXPECT_EQ(patch.weights, std::vector<float>(9, 0.0f));
}

}  // namespace
}  // namespace zn
