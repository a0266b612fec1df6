#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernels/cpu_dispatch.hpp"
#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

// Runs that end inside a block, odd and even widths, rows one or more apart; the pair's
// second run lies one row step lower. The search rows are exactly as wide as the run's
// last offset needs.
TEST(CrossSumsKernel, SingleAndPairedRunsEqualDirectSums) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  struct Case {
    std::uint64_t count, width, rows, row_step;
  };
  std::mt19937 rng(13);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (const Case c :
       {Case{32, 9, 7, 1}, Case{45, 16, 4, 2}, Case{70, 11, 3, 3}, Case{96, 1, 1, 1}}) {
    const std::uint64_t search_row = c.count + c.width - 1;
    const std::uint64_t height = c.rows * c.row_step + 1;
    std::vector<float> values(search_row * height), patch(c.width * height);
    for (float& a : values) a = noise(rng);
    for (float& b : patch) b = noise(rng);
    std::vector<float> single(c.count), first(c.count), second(c.count);
    cross_sums_avx2(values.data(), patch.data(), search_row, c.width, c.width, c.rows, c.row_step,
                    c.count, single.data());
    cross_sums_pair_avx2(values.data(), patch.data(), search_row, c.width, c.width, c.rows,
                         c.row_step, c.count, first.data(), second.data());
    const auto direct = [&](std::uint64_t k, std::uint64_t search_shift) {
      double sum = 0;
      for (std::uint64_t i = 0; i < c.rows; ++i) {
        for (std::uint64_t col = 0; col < c.width; ++col) {
          sum += static_cast<double>(
                     values[((i + search_shift) * c.row_step) * search_row + k + col]) *
                 static_cast<double>(patch[i * c.row_step * c.width + col]);
        }
      }
      return sum;
    };
    for (std::uint64_t k = 0; k < c.count; ++k) {
      EXPECT_NEAR(single[k], direct(k, 0), 1e-4) << c.count << " offset " << k;
      EXPECT_NEAR(first[k], direct(k, 0), 1e-4) << c.count << " offset " << k;
      EXPECT_NEAR(second[k], direct(k, 1), 1e-4) << c.count << " offset " << k;
    }
  }
}

}  // namespace
}  // namespace zn
