/*
 * Checks that the AVX2 luminance grid equals the scalar one bit for bit on seeded random pictures.
 * One test calls frame_to_luma_grid twice with the same arguments, the second time with AVX2
 * overridden to false; the other calls the two kernels directly on random sizes. Cell values and
 * weights are both compared as raw bytes, so a difference in the last bit of a float is a failure.
 */
#include "kernels/luma_grid.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "core/luma_grid.hpp"
#include "kernels/cpu_dispatch.hpp"
#include "platform/cpu.hpp"

namespace zn {
namespace {

// Half grey pixels (valid or not by brightness), half random colours.
RgbaImage random_picture(std::uint32_t width, std::uint32_t height, std::mt19937& rng) {
  // Widening width first makes the whole product std::size_t instead of 32-bit.
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t p = 0; p < image.pixels.size(); p += 4) {
    const int grey = byte(rng);
    const bool colour = byte(rng) < 128;
    for (int c = 0; c < 3; ++c) {
      image.pixels[p + static_cast<std::size_t>(c)] =
          static_cast<std::uint8_t>(colour ? byte(rng) : grey);
    }
    // Alpha is random too, so a path that mixed it into its sums would part from one that did not.
    image.pixels[p + 3] = static_cast<std::uint8_t>(byte(rng));
  }
  return image;
}

// Unlike ==, memcmp tells 0.0f from -0.0f and accepts a NaN against the same NaN. The size test
// comes first so that memcmp cannot read past the shorter vector.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The result is computed while the override is still alive; it ends on return, so the next
// dispatched call sees the real CPU again.
Plane scalar_luma_grid(const RgbaImage& image, std::size_t columns,
                       std::optional<std::size_t> rows) {
  platform::SystemOverrides no_avx2;
  no_avx2.avx2 = false;
  platform::ScopedSystemOverrides scoped(no_avx2);
  return frame_to_luma_grid(image, columns, rows);
}

struct GridCase {
  std::uint32_t width, height;
  std::size_t columns;
  std::optional<std::size_t> rows;
};

// Sizes from 1 x 1 to a full capture; column counts on both sides of multiples of 8 and
// of the 7 / 8 boundary, rows given and derived, grids as large as the picture.
TEST(LumaGridKernel, DispatchedGridIsBitIdenticalToScalar) {
  // Some cases ask for more columns than the picture is wide, such as 8 columns over 1, 2 or 7
  // pixels; both paths must agree there too.
  const GridCase cases[] = {
      {1, 1, 8, std::nullopt},
      {7, 5, 8, std::nullopt},
      {8, 8, 7, 8},
      {8, 8, 8, 8},
      {9, 4, 8, std::nullopt},
      {15, 15, 15, 15},
      {100, 37, 13, std::nullopt},
      {64, 48, 16, 12},
      {333, 211, 47, 29},
      {1000, 10, 100, std::nullopt},
      {1920, 1080, 142, 80},
      {1920, 1080, 160, std::nullopt},
      {1920, 1080, 48, std::nullopt},
      {1281, 719, 129, 71},
      {2, 300, 8, std::nullopt},
  };
  std::mt19937 rng(7);
  for (const GridCase& c : cases) {
    const RgbaImage image = random_picture(c.width, c.height, rng);
    const Plane fast = frame_to_luma_grid(image, c.columns, c.rows);
    const Plane scalar = scalar_luma_grid(image, c.columns, c.rows);
    EXPECT_EQ(fast.width, scalar.width);
    EXPECT_EQ(fast.height, scalar.height);
    EXPECT_TRUE(same_bits(fast.values, scalar.values))
        << c.width << "x" << c.height << " N=" << c.columns;
    EXPECT_TRUE(same_bits(fast.weights, scalar.weights))
        << c.width << "x" << c.height << " N=" << c.columns;
  }
}

TEST(LumaGridKernel, KernelMatchesScalarOnRandomPicturesAndGrids) {
  // The AVX2 kernel is called directly below, so the test itself has to make sure that the CPU can
  // run it.
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::uint32_t> extent(8, 260);
  for (int trial = 0; trial < 300; ++trial) {
    const std::uint32_t width = extent(rng);
    // Draws from 8 to 260 become heights from 1 to 200: 199 gives 200, 200 gives 1 and 260 gives
    // 61.
    const std::uint32_t height = extent(rng) % 200 + 1;
    // Columns stay within the width and rows within the height, so a cell spans at least one pixel
    // each way.
    const std::size_t columns = std::uniform_int_distribution<std::size_t>(8, width)(rng);
    const std::size_t rows = std::uniform_int_distribution<std::size_t>(1, height)(rng);
    const RgbaImage image = random_picture(width, height, rng);
    // The two sides start from different values, -1 and 0, so a cell that neither kernel writes
    // still shows as a difference.
    std::vector<float> values(columns * rows, -1.0f), weights(columns * rows, -1.0f);
    std::vector<float> ref_values(columns * rows), ref_weights(columns * rows);
    luma_grid_avx2(image.pixels.data(), width, height, columns, rows, values.data(),
                   weights.data());
    luma_grid_scalar(image.pixels.data(), width, height, columns, rows, ref_values.data(),
                     ref_weights.data());
    ASSERT_TRUE(same_bits(values, ref_values))
        << width << "x" << height << " grid " << columns << "x" << rows;
    ASSERT_TRUE(same_bits(weights, ref_weights))
        << width << "x" << height << " grid " << columns << "x" << rows;
  }
}

}  // namespace
}  // namespace zn
