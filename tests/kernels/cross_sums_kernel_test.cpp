#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernels/cpu_dispatch.hpp"
#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

// Runs that end inside a block, odd and even widths, sampled rows.
TEST(CrossSumsKernel, EqualsDirectSumsForEveryOffsetOfTheRun) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  struct Case {
    std::uint64_t count, width, height, row_step;
  };
  std::mt19937 rng(13);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (const Case c : {Case{32, 9, 7, 1}, Case{45, 16, 9, 2}, Case{70, 11, 12, 3}, Case{96, 1, 4, 1}}) {
    // Exactly as wide as the run's last offset needs.
    const std::uint64_t search_row = c.count + c.width - 1;
    std::vector<float> values(search_row * c.height), patch(c.width * c.height);
    for (float& a : values) a = noise(rng);
    for (float& b : patch) b = noise(rng);
    std::vector<float> sab(c.count);
    cross_sums_avx2(values.data(), patch.data(), search_row, c.width, c.width, c.height, c.row_step,
                    c.count, sab.data());
    for (std::uint64_t k = 0; k < c.count; ++k) {
      double expected = 0;
      for (std::uint64_t row = c.row_step / 2; row < c.height; row += c.row_step) {
        for (std::uint64_t col = 0; col < c.width; ++col) {
          expected += static_cast<double>(values[row * search_row + k + col]) *
                      static_cast<double>(patch[row * c.width + col]);
        }
      }
      EXPECT_NEAR(sab[k], expected, 1e-4) << c.count << " offset " << k;
    }
  }
}

}  // namespace
}  // namespace zn
