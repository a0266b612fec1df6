/*
 * Checks frame_to_luma_grid, which shrinks an RGBA picture to a grid of cells holding a mean luma
 * and a weight of 1 or 0 for valid or not. The tests paint pictures whose right answer can be
 * worked out by hand, and go from the grid's size to single pixels, then to whole cells and the
 * sampling pattern inside them. Pictures without pixels still give a full grid, while a pixel list
 * that does not match the size stops the program.
 */
#include "core/luma_grid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace zn {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// All bytes start at 255 and only three of every four are overwritten, so alpha stays opaque. The
// width is widened first so that the byte count is not worked out in 32 bits.
RgbaImage filled_picture(std::uint32_t width, std::uint32_t height, Rgb colour) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  for (std::size_t p = 0; p < image.pixels.size(); p += 4) {
    for (std::size_t c = 0; c < 3; ++c) image.pixels[p + c] = colour[c];
  }
  return image;
}

void paint(RgbaImage& image, std::size_t x, std::size_t y, Rgb colour) {
  for (std::size_t c = 0; c < 3; ++c) image.pixels[(y * image.width + x) * 4 + c] = colour[c];
}

// Grey counts as a valid pixel, black and red do not. Red also has a luma of its own (76.245), so
// it shows up in a mean as well as in the validity.
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};

TEST(LumaGrid, GridSizeFromColumnsRowsAndAspect) {
  struct Case {
    std::uint32_t width, height;
    std::size_t columns;
    std::optional<std::size_t> rows;
    std::size_t out_columns, out_rows;
  };
  // Without a row count, rows are columns * height / width, rounded: 142 * 1080 / 1920 = 79.875
  // gives 80, and 143 gives 80.44, also 80. Neither side goes below 4, even when the rows are
  // asked for. A width of 0 acts as 1, so 0 by 7 with 6 columns gives 42 rows.
  const Case cases[] = {
      {10, 10, 2, std::nullopt, 4, 4},
      {1000, 10, 100, std::nullopt, 100, 4},
      {1920, 1080, 142, std::nullopt, 142, 80},
      {1920, 1080, 143, std::nullopt, 143, 80},
      {8, 13, 4, std::nullopt, 4, 7},  // 6.5 rounds away from zero
      {300, 100, 3, 2, 4, 4},
      {640, 480, 64, 10, 64, 10},
      {0, 0, 5, std::nullopt, 5, 4},
      {0, 7, 6, std::nullopt, 6, 42},
  };
  for (const Case& c : cases) {
    const Plane plane =
        frame_to_luma_grid(filled_picture(c.width, c.height, kGrey), c.columns, c.rows);
    EXPECT_EQ(plane.width, c.out_columns) << c.width << "x" << c.height;
    EXPECT_EQ(plane.height, c.out_rows) << c.width << "x" << c.height;
    EXPECT_EQ(plane.values.size(), plane.width * plane.height);
    EXPECT_EQ(plane.weights.size(), plane.width * plane.height);
  }
}

TEST(LumaGrid, CellsWithoutPixelsAreZeroAndValid) {
  for (const auto& [width, height] : {std::pair{0u, 0u}, std::pair{5u, 0u}, std::pair{0u, 5u}}) {
    const Plane plane = frame_to_luma_grid(filled_picture(width, height, kGrey), 4, 4);
    for (std::size_t i = 0; i < plane.values.size(); ++i) {
      EXPECT_EQ(plane.values[i], 0.0f);
      EXPECT_EQ(plane.weights[i], 1.0f);
    }
  }
}

// One pixel per cell: the cell is that pixel's luma and validity.
TEST(LumaGrid, PixelLumaAndValidity) {
  struct Case {
    Rgb colour;
    float luma;
    bool valid;
  };
  // Luma of 200, 76, 76 is 0.299 * 200 + 0.701 * 76 = 113.076. It is just valid, as 76 * 50 and
  // 200 * 19 are both 3800; with 75 the left side is 3750 and the pixel is too colourful. Greys of
  // 10 and 230 still count, 8 and 255 do not.
  const Case cases[] = {
      {kRed, 76.245f, false},           {kGrey, 128.0f, true},       {kBlack, 0.0f, false},
      {{255, 255, 255}, 255.0f, false}, {{8, 8, 8}, 8.0f, false},    {{10, 10, 10}, 10.0f, true},
      {{230, 230, 230}, 230.0f, true},  {{150, 0, 0}, 44.85f, true},  // dark colours count
      {{200, 76, 76}, 113.076f, true},                                // min x 50 == max x 19
      {{200, 75, 75}, 112.375f, false},
  };
  for (const Case& c : cases) {
    const Plane plane = frame_to_luma_grid(filled_picture(4, 4, c.colour), 4, 4);
    // Cell 5 is column 1, row 1 of the 4 by 4 grid; with one colour throughout, any cell would do.
    EXPECT_NEAR(plane.values[5], c.luma, 1e-4f) << int{c.colour[0]} << "," << int{c.colour[1]};
    EXPECT_EQ(plane.weights[5], c.valid ? 1.0f : 0.0f)
        << int{c.colour[0]} << "," << int{c.colour[1]};
  }
}

TEST(LumaGrid, CellIsValidFromSixtyPercentValidSamples) {
  struct Case {
    std::uint32_t cell_width, cell_height;
    std::size_t valid;
    float weight;
  };
  // 6 of 10 is exactly sixty percent and passes, 5 of 10 does not. With nine samples the line
  // falls between 5 (55.6 percent) and 6 (66.7 percent).
  const Case cases[] = {{5, 2, 6, 1.0f}, {5, 2, 5, 0.0f}, {3, 3, 5, 0.0f}, {3, 3, 6, 1.0f}};
  for (const Case& c : cases) {
    RgbaImage image = filled_picture(4 * c.cell_width, 4 * c.cell_height, kBlack);
    // Fills the first cell row by row: with a cell width of 5, i = 5 lands on x 0, y 1.
    for (std::size_t i = 0; i < c.valid; ++i)
      paint(image, i % c.cell_width, i / c.cell_width, kGrey);
    const Plane plane = frame_to_luma_grid(image, 4, 4);
    const float samples = static_cast<float>(c.cell_width * c.cell_height);
    EXPECT_EQ(plane.weights[0], c.weight) << c.valid << " of " << samples;
    // Invalid pixels still count in the mean: 6 grey and 4 black samples give 128 * 6 / 10 = 76.8.
    // Validity affects only the weight.
    EXPECT_FLOAT_EQ(plane.values[0], 128.0f * static_cast<float>(c.valid) / samples);
    EXPECT_EQ(plane.weights[1], 0.0f);  // all black
  }
}

// Only the sampled pixels are grey; anything else that leaked in would change the mean
// and the validity.
TEST(LumaGrid, SamplesEveryQuarterOfTheCellExtent) {
  struct Case {
    std::uint32_t size;
    std::set<std::size_t> sampled;  // along either axis
  };
  // The step is a quarter of the cell's extent rounded down, and at least 1: 7 gives 1, 8 gives 2,
  // 13 gives 3. Each cell starts again from its own first pixel, which is why 12 and 13 both
  // appear in the second set.
  const Case cases[] = {
      // cells [0, 7), [7, 15), [15, 22), [22, 30): steps 1, 2, 1, 2
      {30, {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 24, 26, 28}},
      // cells of 13: step 3
      {52, {0, 3, 6, 9, 12, 13, 16, 19, 22, 25, 26, 29, 32, 35, 38, 39, 42, 45, 48, 51}},
  };
  for (const Case& c : cases) {
    RgbaImage image = filled_picture(c.size, c.size, kRed);
    // The picture is square, so one set serves both axes; a pixel is grey only where a sampled row
    // meets a sampled column.
    for (std::size_t y : c.sampled) {
      for (std::size_t x : c.sampled) paint(image, x, y, {100, 100, 100});
    }
    const Plane plane = frame_to_luma_grid(image, 4, 4);
    for (std::size_t i = 0; i < plane.values.size(); ++i) {
      EXPECT_FLOAT_EQ(plane.values[i], 100.0f) << c.size << " cell " << i;
      EXPECT_EQ(plane.weights[i], 1.0f) << c.size << " cell " << i;
    }
  }
}

TEST(LumaGridDeathTest, PixelsNotMatchingTheSizeStop) {
  RgbaImage image = filled_picture(4, 4, kGrey);
  // Leaves 63 bytes where a 4 by 4 picture needs 64.
  image.pixels.pop_back();
  EXPECT_DEATH(frame_to_luma_grid(image, 4, 4), "RGBA picture size");
}

}  // namespace
}  // namespace zn
