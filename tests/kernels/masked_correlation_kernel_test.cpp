/*
 * Compares the AVX2 masked correlation with an exact-sum version on random overlaps of a search
 * area and a patch. random_overlap builds the buffers, and fast_r and exact_r pass the same
 * arguments to the two implementations. They report a missing result differently, the AVX2 one as
 * NaN and the exact one as an empty optional, and the second test checks that both refuse the same
 * inputs.
 */
#include "kernels/masked_correlation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernels/cpu_dispatch.hpp"

namespace zn {
namespace {

// A search area with masked cells holding 0, as high-passed planes have them, and a
// patch that follows it loosely.
struct Overlap {
  // The two row fields are strides in floats, not widths; values and weights share search_row.
  std::uint64_t width, height, search_row, patch_row;
  std::vector<float> values, weights, patch;
};

Overlap random_overlap(std::uint64_t width, std::uint64_t height, std::mt19937& rng) {
  // The strides exceed the width by different amounts, so mixing them up, or stepping by the
  // width, reads the wrong cells.
  Overlap o{width, height, width + 5, width + 3, {}, {}, {}};
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::bernoulli_distribution masked(0.2);
  o.values.resize(o.search_row * height);
  o.weights.resize(o.search_row * height);
  o.patch.resize(o.patch_row * height);
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      const float a = noise(rng);
      const bool off = masked(rng);
      o.values[y * o.search_row + x] = off ? 0.0f : a;
      o.weights[y * o.search_row + x] = off ? 0.0f : 1.0f;
      // The patch follows a under masked cells too, so ignoring the weights would change its sums.
      // Over valid cells the expected correlation is 0.5 / sqrt(0.25 + 1), about 0.45.
      o.patch[y * o.patch_row + x] = 0.5f * a + noise(rng);
    }
  }
  return o;
}

float fast_r(const Overlap& o, std::uint64_t row_step, float min_coverage) {
  return masked_correlation_avx2(o.values.data(), o.weights.data(), o.patch.data(), o.search_row,
                                 o.patch_row, o.width, o.height, row_step, min_coverage);
}

std::optional<float> exact_r(const Overlap& o, std::uint64_t row_step, float min_coverage) {
  return masked_correlation_exact(o.values.data(), o.weights.data(), o.patch.data(), o.search_row,
                                  o.patch_row, o.width, o.height, row_step, min_coverage);
}

// Widths around the 8- and 16-lane blocks exercise the masked tail.
TEST(MaskedCorrelationKernel, AgreesWithExactSumsOverSampledRows) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  std::mt19937 rng(3);
  for (std::uint64_t width : {3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 40u, 64u}) {
    for (std::uint64_t row_step : {1u, 2u, 3u, 5u}) {
      // The height grows with the step so that several rows are sampled: step 5 gives 22 rows,
      // enough for at least four.
      const Overlap o = random_overlap(width, 3 * row_step + 7, rng);
      const std::optional<float> exact = exact_r(o, row_step, 1.0f);
      // This has to be an ASSERT, because the optional is dereferenced next.
      ASSERT_TRUE(exact.has_value());
      EXPECT_NEAR(fast_r(o, row_step, 1.0f), *exact, 2e-5) << width << " step " << row_step;
    }
  }
}

TEST(MaskedCorrelationKernel, CoverageAndFlatInputsFailOnBothSides) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  std::mt19937 rng(5);
  Overlap o = random_overlap(20, 10, rng);
  // At most 100 ones are added, which float holds exactly, so the thresholds below sit right on
  // the limit.
  float valid = 0;
  for (std::uint64_t y = 0; y < o.height; y += 2) {
    for (std::uint64_t x = 0; x < o.width; ++x) valid += o.weights[(y + 1) * o.search_row + x];
  }
  // Rows 1, 3, ... are sampled and their weight counts twice.
  EXPECT_FALSE(std::isnan(fast_r(o, 2, 2 * valid)));
  EXPECT_TRUE(exact_r(o, 2, 2 * valid).has_value());
  // Coverage equal to the minimum passes and one more fails: 80 valid sampled cells would satisfy
  // 160 but not 161.
  EXPECT_TRUE(std::isnan(fast_r(o, 2, 2 * valid + 1)));
  EXPECT_FALSE(exact_r(o, 2, 2 * valid + 1).has_value());

  // A constant patch has no variance, which leaves the correlation undefined. The minimum coverage
  // of 1 keeps coverage from being the cause.
  Overlap flat_patch = o;
  std::fill(flat_patch.patch.begin(), flat_patch.patch.end(), 0.25f);
  EXPECT_TRUE(std::isnan(fast_r(flat_patch, 1, 1.0f)));
  EXPECT_FALSE(exact_r(flat_patch, 1, 1.0f).has_value());
  Overlap flat_search = o;
  std::fill(flat_search.values.begin(), flat_search.values.end(), 0.0f);
  EXPECT_TRUE(std::isnan(fast_r(flat_search, 1, 1.0f)));
  EXPECT_FALSE(exact_r(flat_search, 1, 1.0f).has_value());
}

}  // namespace
}  // namespace zn
