/*
 * Checks the AVX2 cross sums of a masked search area and a patch against plain double-precision
 * loops. For each offset k of a run the expected sums are those of a b, w b and (w b) squared over
 * the sampled rows; the last two are compared in the first 32 offsets only, where some offsets are
 * flagged as weighted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernels/cpu_dispatch.hpp"
#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

// Runs that end inside a block, blocks with and without weights, odd and even widths.
TEST(MaskedCrossSumsKernel, EqualsDirectSumsForEveryOffsetOfTheRun) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  struct Case {
    std::uint64_t count, width, height, row_step;
  };
  std::mt19937 rng(13);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (const Case c : {Case{32, 9, 7, 1}, Case{45, 16, 9, 2}, Case{70, 11, 12, 3}, Case{96, 1, 4, 1}}) {
    // The last window ends at column count + width - 2, so four floats remain: with count 32 and
    // width 9 the row has 44 and column 39 is the last one needed.
    const std::uint64_t search_row = c.count + c.width + 3;
    std::vector<float> values(search_row * c.height), weights(search_row * c.height), patch(c.width * c.height);
    for (std::size_t i = 0; i < values.size(); ++i) {
      weights[i] = i % 5 == 0 ? 0.0f : 1.0f;
      // Masked cells hold 0, which is why the sum of a b needs no weight.
      values[i] = weights[i] * noise(rng);
    }
    for (float& b : patch) b = noise(rng);
    std::vector<std::uint8_t> weighted(c.count, 0);
    // Flags are set at 0, 3, ... 30 only. Offsets between them are still checked below, so one
    // flag must bring the sums for its whole block.
    for (std::uint64_t k = 0; k < c.count; k += 3) weighted[k] = k < 32 ? 1 : 0;
    std::vector<float> sab(c.count), swb(c.count, -7.0f), sw2b2(c.count, -7.0f);
    masked_cross_sums_avx2(values.data(), weights.data(), patch.data(), search_row, c.width, c.width,
                           c.height, c.row_step, c.count, weighted.data(), sab.data(), swb.data(),
                           sw2b2.data());
    for (std::uint64_t k = 0; k < c.count; ++k) {
      double ab = 0, wb = 0, wbwb = 0;
      // Sampling starts half a step in: step 3 over 12 rows takes rows 1, 4, 7 and 10.
      for (std::uint64_t row = c.row_step / 2; row < c.height; row += c.row_step) {
        for (std::uint64_t col = 0; col < c.width; ++col) {
          const double a = values[row * search_row + k + col];
          const double w = weights[row * search_row + k + col];
          const double b = patch[row * c.width + col];
          ab += a * b;
          wb += w * b;
          wbwb += w * b * w * b;
        }
      }
      EXPECT_NEAR(sab[k], ab, 1e-4) << c.count << " offset " << k;
      if (k < 32) {  // the first block holds weighted offsets
        EXPECT_NEAR(swb[k], wb, 1e-4) << c.count << " offset " << k;
        EXPECT_NEAR(sw2b2[k], wbwb, 1e-4) << c.count << " offset " << k;
      }
    }
  }
}

}  // namespace
}  // namespace zn
