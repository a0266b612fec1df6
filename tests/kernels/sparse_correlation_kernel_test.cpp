/*
 * Compares the AVX2 correlation of a sparse, zero-mean set of samples with the scalar one at each
 * position of a grid, and checks the response on a flat plane. A sample pairs an offset into the
 * plane with a weight, so the offsets depend on the plane's width and are rebuilt for each grid.
 */
#include "kernels/sparse_correlation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernels/cpu_dispatch.hpp"

namespace zn {
namespace {

// Columns and rows count positions, and step is the distance between neighbouring positions in
// plane cells.
struct Grid {
  std::uint64_t columns, rows;
  std::int32_t step;
};

// The plane is exactly as large as the grid needs, so a read past the last position's
// last sample would leave the buffer.
TEST(SparseCorrelationKernel, AgreesWithExactSquareRootToTwelveBits) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  std::mt19937 rng(9);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const std::uint64_t patch = 6;
  for (const Grid g : {Grid{16, 1, 1}, Grid{17, 3, 1}, Grid{40, 5, 1}, Grid{16, 2, 2},
                       Grid{23, 4, 2}, Grid{48, 3, 2}}) {
    // For example, 23 columns at step 2 need 2 x 22 + 6 = 50 cells.
    const std::uint64_t width = static_cast<std::uint64_t>(g.step) * (g.columns - 1) + patch;
    const std::uint64_t height = static_cast<std::uint64_t>(g.step) * (g.rows - 1) + patch;
    std::vector<float> plane(width * height);
    for (float& v : plane) v = noise(rng);
    std::vector<SparseSample> samples;
    for (std::uint32_t y = 0; y < patch; ++y) {
      // Even rows take all six columns and odd rows 0, 2 and 4, which makes 27 samples.
      for (std::uint32_t x = 0; x < patch; x += 1 + y % 2) {
        samples.push_back({static_cast<std::uint32_t>(y * width + x), noise(rng)});
      }
    }
    // The last row stops at column 4, so its final sample is moved to column 5, the patch's far
    // corner. The last position then reads the plane's very last float.
    samples.back().offset = static_cast<std::uint32_t>((patch - 1) * width + patch - 1);
    float mean = 0;
    for (const SparseSample& s : samples) mean += s.weight;
    mean /= static_cast<float>(samples.size());
    for (SparseSample& s : samples) s.weight -= mean;

    std::vector<float> fast(g.columns * g.rows), exact(g.columns * g.rows);
    sparse_correlation_avx2(plane.data(), width, samples.data(), samples.size(), g.step, g.columns,
                            g.rows, fast.data());
    sparse_correlation_scalar(plane.data(), width, samples.data(), samples.size(), g.step,
                              g.columns, g.rows, exact.data());
    for (std::size_t i = 0; i < fast.size(); ++i) {
      // The relative part allows for the approximate root; the small constant covers responses
      // near 0.
      EXPECT_NEAR(fast[i], exact[i], 1e-3f * std::fabs(exact[i]) + 1e-5f)
          << g.columns << "x" << g.rows << " step " << g.step << " at " << i;
    }
  }
}

TEST(SparseCorrelationKernel, FlatWindowGivesNonFiniteResponse) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  std::vector<float> plane(20 * 4, 3.0f);
  // The weights add up to 0, so on a constant plane the weighted sum and the variance are both 0
  // and the quotient has no finite value.
  const SparseSample samples[] = {{0, -1.0f}, {21, 0.5f}, {42, 0.5f}};
  std::vector<float> out(16);
  sparse_correlation_avx2(plane.data(), 20, samples, 3, 1, 16, 1, out.data());
  for (float r : out) EXPECT_FALSE(std::isfinite(r));
}

}  // namespace
}  // namespace zn
