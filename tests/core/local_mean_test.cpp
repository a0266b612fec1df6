/*
 * Checks remove_local_mean on small random planes against a slow sum over each cell's box. A valid
 * cell must become its value minus the weighted mean of the box around it, a masked cell must
 * become zero, and the weights must come back unchanged. A plane whose lists differ in length must
 * stop the program.
 */
#include "core/local_mean.hpp"

#include <gtest/gtest.h>

#include <random>

namespace zn {
namespace {

// About three cells in ten get weight 0 but keep their random value, so a mean that ignored the
// weights would come out different.
Plane random_masked_plane(std::size_t width, std::size_t height, std::mt19937& rng) {
  Plane p{std::vector<float>(width * height), std::vector<float>(width * height), width, height};
  std::normal_distribution<float> noise(3.0f, 2.0f);
  std::bernoulli_distribution masked(0.3);
  for (std::size_t i = 0; i < p.values.size(); ++i) {
    p.values[i] = noise(rng);
    p.weights[i] = masked(rng) ? 0.0f : 1.0f;
  }
  return p;
}

// Every valid cell against the weighted mean of its clipped box summed cell by cell.
TEST(LocalMean, EqualsBruteForceBoxMeansAndZeroesMaskedCells) {
  std::mt19937 rng(17);
  for (const auto& [width, height] : {std::pair<std::size_t, std::size_t>{7, 5}, {1, 9}, {12, 3}}) {
    const Plane in = random_masked_plane(width, height, rng);
    // Radius 0 makes the box the cell itself, so valid cells become 0; radius 50 reaches past
    // every edge, so the box is the whole plane.
    for (std::size_t radius : {0u, 1u, 2u, 3u, 50u}) {
      const Plane out = remove_local_mean(in, radius);
      ASSERT_EQ(out.width, width);
      ASSERT_EQ(out.height, height);
      EXPECT_EQ(out.weights, in.weights);
      for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
          const std::size_t cell = y * width + x;
          if (in.weights[cell] == 0.0f) {
            EXPECT_EQ(out.values[cell], 0.0f);
            continue;
          }
          double swv = 0, sw = 0;
          for (std::size_t by = 0; by < height; ++by) {
            for (std::size_t bx = 0; bx < width; ++bx) {
              // The radius is added to the smaller side instead of subtracted, since the indexes
              // are unsigned: with x = 1 and radius 3, x - radius would wrap to a huge number.
              const bool inside =
                  bx + radius >= x && bx <= x + radius && by + radius >= y && by <= y + radius;
              if (!inside) continue;
              swv += static_cast<double>(in.weights[by * width + bx] * in.values[by * width + bx]);
              sw += static_cast<double>(in.weights[by * width + bx]);
            }
          }
          // sw is at least 1 here, because the cell is valid and lies in its own box, so the
          // division is defined.
          EXPECT_NEAR(out.values[cell], static_cast<double>(in.values[cell]) - swv / sw, 1e-5)
              << width << "x" << height << " r=" << radius << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(LocalMeanDeathTest, MismatchedPlaneStops) {
  // 4 by 3 needs 12 entries in each list; the values fit and the weights are one short.
  Plane p{std::vector<float>(12), std::vector<float>(11), 4, 3};
  EXPECT_DEATH(remove_local_mean(p, 2), "plane lists do not match");
}

}  // namespace
}  // namespace zn
