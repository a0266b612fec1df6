/*
 * Checks how a capture is turned into the queries that the search stages use: a coarse plane, a
 * 24-column grid and a 128-bit descriptor taken from that grid. The helpers draw pictures whose
 * valid and bright cells are known, or write a grid directly. Two kinds of failure are kept apart:
 * some captures give no queries at all, while others only lack the descriptor and say why, so the
 * remaining queries can still be used.
 */
#include "tabmap/placement_queries.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/cpu.hpp"

namespace zn {
namespace {

RgbaImage uniform_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                          std::uint8_t b) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
    image.pixels[i + 3] = 255;
  }
  return image;
}

// Grey stripes two pixels wide: every cell valid, half of them bright.
RgbaImage striped_picture(std::uint32_t width, std::uint32_t height) {
  RgbaImage image = uniform_picture(width, height, 60, 60, 60);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Adding the two halves makes 2 x 2 blocks that alternate in both directions, so brightness
      // varies along rows and columns alike.
      if ((x / 2 + y / 2) % 2 == 0) continue;
      for (int c = 0; c < 3; ++c) image.pixels[(std::size_t{y} * width + x) * 4 + c] = 180;
    }
  }
  return image;
}

// Bright red over the descriptor window's columns, so only its sides are valid.
RgbaImage red_middle(RgbaImage image) {
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // One sixth to five sixths of the width is columns 4 to 19 of the 24-column grid, exactly the
    // window's columns. At 960 pixels that is 160 to 799.
    for (std::uint32_t x = image.width / 6; x < image.width * 5 / 6; ++x) {
      std::uint8_t* px = &image.pixels[(std::size_t{y} * image.width + x) * 4];
      px[0] = 250;
      px[1] = 0;
      px[2] = 0;
    }
  }
  return image;
}

struct Cell {
  std::size_t column, row;
};

// A grid of negative valid cells with the listed cells made positive or masked.
Plane grid(std::size_t rows, std::vector<Cell> positive, std::vector<Cell> masked) {
  // Values of -1 give pattern bits of 0 and weights of 1 give mask bits of 1, so a case lists only
  // the cells that differ from this.
  Plane p{std::vector<float>(DESCRIPTOR_GRID_COLUMNS * rows, -1.0f),
          std::vector<float>(DESCRIPTOR_GRID_COLUMNS * rows, 1.0f), DESCRIPTOR_GRID_COLUMNS, rows};
  for (const Cell c : positive) p.values[c.row * p.width + c.column] = 1.0f;
  for (const Cell c : masked) p.weights[c.row * p.width + c.column] = 0.0f;
  return p;
}

// The cast comes before the shift because shifting a plain int by up to 127 places would be
// undefined.
u128 bit(int index) { return static_cast<u128>(1) << index; }

TEST(QueryDescriptor, BitLayout) {
  struct Case {
    const char* what;
    std::size_t rows;
    std::vector<Cell> positive, masked;
    std::size_t top_row;
    u128 pattern, mask;
  };
  // The window is 16 columns by 8 rows, read row by row from the highest bit: bit = 127 - 16 x row
  // - (column - 4), with rows counted from top_row. Column 19 in row 7 gives 127 - 112 - 15 = 0.
  // The window is centred by integer division, (rows - 8) / 2, so 14 rows start at 3 and 9 rows at
  // 0.
  const Case cases[] = {
      {"all negative, all valid", 8, {}, {}, 0, 0, U128_ALL_ONES},
      {"top-left window cell is bit 127", 8, {{4, 0}}, {}, 0, bit(127), U128_ALL_ONES},
      {"leftmost of row 1 is bit 111", 8, {{4, 1}}, {}, 0, bit(111), U128_ALL_ONES},
      {"bottom-right window cell is bit 0", 8, {{19, 7}}, {}, 0, bit(0), U128_ALL_ONES},
      {"columns outside 4..19 do not count",
       8,
       {{3, 0}, {20, 0}},
       {{0, 0}, {23, 7}},
       0,
       0,
       U128_ALL_ONES},
      {"14 rows: the window starts at row 3",
       14,
       {{4, 3}, {5, 2}, {19, 11}},
       {},
       3,
       bit(127),
       U128_ALL_ONES},
      {"9 rows: the window starts at row 0", 9, {{4, 8}}, {}, 0, 0, U128_ALL_ONES},
      {"a masked cell clears its mask bit, keeps its pattern bit",
       8,
       {{6, 2}},
       {{6, 2}},
       0,
       bit(127 - 32 - 2),
       U128_ALL_ONES & ~bit(127 - 32 - 2)},
  };
  for (const Case& c : cases) {
    const std::optional<QueryDescriptor> d =
        build_query_descriptor(grid(c.rows, c.positive, c.masked));
    ASSERT_TRUE(d) << c.what;
    EXPECT_TRUE(d->pattern == c.pattern) << c.what;
    EXPECT_TRUE(d->mask == c.mask) << c.what;
    // The number of valid cells in the window, 127 in the masked case; distances are judged
    // against it.
    EXPECT_EQ(d->bits, static_cast<std::uint32_t>(popcount(c.mask))) << c.what;
    EXPECT_EQ(d->top_row, c.top_row) << c.what;
    EXPECT_EQ(d->grid_rows, c.rows) << c.what;
  }
  // Seven rows cannot hold a window of eight, so there is no descriptor.
  EXPECT_FALSE(build_query_descriptor(grid(7, {}, {})));
}

TEST(PlacementQueries, PlaneSizes) {
  const CancelFlag cancel;
  const std::uint64_t allowed[] = {0};
  const std::optional<PlacementQueries> q =
      build_placement_queries(striped_picture(1920, 1080), {allowed, POLARITY_EITHER, cancel});
  ASSERT_TRUE(q);
  // The coarse plane has 30 rows, and 30 x 16 / 9 = 53.3 gives 53 columns. The grid has 24
  // columns, so 24 x 9 / 16 = 13.5 rounds up to 14 rows.
  EXPECT_EQ(q->coarse.width, 53u);
  EXPECT_EQ(q->coarse.height, 30u);
  EXPECT_EQ(q->descriptor_grid.width, 24u);
  EXPECT_EQ(q->descriptor_grid.height, 14u);
  ASSERT_TRUE(q->descriptor.has_value());
  EXPECT_EQ(q->descriptor->top_row, 3u);
  EXPECT_FLOAT_EQ(q->aspect, 1920.0f / 1080.0f);
  // A square capture would get 30 columns, but 48 is the minimum.
  EXPECT_EQ(coarse_query_columns(1000, 1000), 48u);
  EXPECT_EQ(coarse_query_columns(2560, 1080), 71u);
}

TEST(PlacementQueries, NoSearchAtAll) {
  const std::uint64_t allowed[] = {0};
  const CancelFlag cancelled;
  cancelled.cancel();
  const RgbaImage stripes = striped_picture(640, 360);
  // These four return no queries at all, so no later stage has anything to work on.
  EXPECT_FALSE(build_placement_queries(stripes, {{}, POLARITY_EITHER, CancelFlag{}}))
      << "nothing allowed";
  EXPECT_FALSE(build_placement_queries(stripes, {allowed, POLARITY_EITHER, cancelled}))
      << "cancelled";
  EXPECT_FALSE(build_placement_queries(uniform_picture(640, 360, 250, 0, 0),
                                       {allowed, POLARITY_EITHER, CancelFlag{}}))
      << "bright red: no valid cell";
  EXPECT_FALSE(build_placement_queries(RgbaImage{}, {allowed, POLARITY_EITHER, CancelFlag{}}))
      << "empty picture";
}

TEST(PlacementQueries, DescriptorStageSkipped) {
  const std::uint64_t allowed[] = {0};
  struct Case {
    const char* what;
    RgbaImage picture;
    bool popcnt;
    DescriptorSkip reason;
  };
  // 1650 / 500 = 3.3 gives 24 / 3.3 = 7.3, so 7 rows, one fewer than the window needs. In the last
  // case the grid is tall enough and its sides are valid, but the window has too few valid bits.
  const Case cases[] = {
      {"no POPCNT", striped_picture(640, 360), false, DescriptorSkip::no_popcnt},
      {"3.3 times wider than high: 7 rows", striped_picture(1650, 500), true,
       DescriptorSkip::too_few_rows},
      {"the window's columns bright red", red_middle(striped_picture(960, 540)), true,
       DescriptorSkip::too_few_bits},
  };
  for (const Case& c : cases) {
    platform::SystemOverrides overrides;
    overrides.popcnt = c.popcnt;
    const platform::ScopedSystemOverrides scoped(overrides);
    const std::optional<PlacementQueries> q =
        build_placement_queries(c.picture, {allowed, POLARITY_EITHER, CancelFlag{}});
    // The queries themselves must exist: a missing descriptor rules out only the descriptor stage.
    ASSERT_TRUE(q) << c.what;
    // Ends the test before error() is read from a descriptor that does exist.
    ASSERT_FALSE(q->descriptor.has_value()) << c.what;
    EXPECT_EQ(q->descriptor.error(), c.reason) << c.what;
  }
}

}  // namespace
}  // namespace zn
