/*
 * Compares DenseRunScorer, which scores a whole run of horizontal offsets in one call, with the
 * AVX2 kernel that scores one offset at a time. A random search plane with masked and flat areas
 * feeds both, and a shared lambda checks each offset of a run, including those that both sides
 * must refuse with NaN. A second test covers planes the scorer declines by returning false.
 */
#include "core/correlation_runs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernels/cpu_dispatch.hpp"
#include "kernels/masked_correlation.hpp"

namespace zn {
namespace {

// A run of offsets scored together, alone or paired with the run row_step rows lower,
// equals the per-offset kernel at each offset: masked and clean stretches, a flat stretch
// (variance test) and a coverage that some offsets miss, over the row steps the dense
// search uses.
TEST(DenseRunScorer, EqualsThePerOffsetKernel) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  std::mt19937 rng(14);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const std::size_t sw = 150, sh = 60, pw = 30, ph = 24;
  Plane search{std::vector<float>(sw * sh), std::vector<float>(sw * sh, 1.0f), sw, sh};
  for (std::size_t row = 0; row < sh; ++row) {
    for (std::size_t col = 0; col < sw; ++col) {
      const std::size_t i = row * sw + col;
      // Offsets 0 to 10 lie wholly in the left stretch, where one cell in nine is masked; about
      // 89% of their cells are valid, just short of the 90% asked for below.
      const bool masked =
          (col > 100 && col < 112 && row > 20 && row < 30) || (col < 40 && i % 9 == 0);
      // 35 flat columns against a patch of 30: offsets 60 to 65 see a constant and have no
      // variance to correlate.
      const bool flat = col >= 60 && col < 95;
      search.weights[i] = masked ? 0.0f : 1.0f;
      search.values[i] = masked ? 0.0f : flat ? 0.75f : noise(rng);
    }
  }
  Plane patch{std::vector<float>(pw * ph), std::vector<float>(pw * ph, 1.0f), pw, ph};
  for (float& b : patch.values) b = noise(rng);

  const std::uint64_t count = sw - pw + 1;
  DenseRunScorer scorer(search, patch, 0, count);
  std::size_t compared = 0, failed = 0;
  const auto expect_kernel_scores = [&](const std::vector<float>& r, std::int64_t y,
                                        std::int64_t top, std::uint64_t height,
                                        std::uint64_t row_step, float coverage) {
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::size_t cell = static_cast<std::size_t>(top) * sw + k;
      const float expected =
          masked_correlation_avx2(search.values.data() + cell, search.weights.data() + cell,
                                  patch.values.data() + static_cast<std::size_t>(top - y) * pw, sw,
                                  pw, pw, height, row_step, coverage);
      ASSERT_EQ(std::isnan(r[k]), std::isnan(expected))
          << "d=" << row_step << " y=" << y << " k=" << k;
      if (std::isnan(expected)) {
        ++failed;
      } else {
        EXPECT_NEAR(r[k], expected, 2e-5f) << "d=" << row_step << " y=" << y << " k=" << k;
        ++compared;
      }
    }
  };
  std::vector<float> r(count), second(count);
  for (const std::uint64_t row_step : {1u, 2u, 5u}) {
    for (const std::int64_t y : {-5, 0, 17, 36, 40}) {
      const std::int64_t top = std::max<std::int64_t>(y, 0);
      // Counts the patch rows that lie inside the plane: y = -5 leaves rows 5 to 23, a height of
      // 19, and y = 40 leaves 60 - 40 = 20.
      const auto height = static_cast<std::uint64_t>(std::min<std::int64_t>(sh, y + ph) - top);
      const float coverage = 0.9f * static_cast<float>(pw * height);
      ASSERT_TRUE(scorer.score_run(y, top, height, row_step, coverage, r.data()));
      expect_kernel_scores(r, y, top, height, row_step, coverage);
      // A pair needs both runs wholly inside the plane: y = 36 fits alone, but with a step of 1
      // the lower run would need 61 rows of 60.
      if (y >= 0 && y + static_cast<std::int64_t>(row_step + ph) <= static_cast<std::int64_t>(sh)) {
        ASSERT_TRUE(scorer.score_run_pair(y, ph, row_step, coverage, r.data(), second.data()));
        expect_kernel_scores(r, y, y, ph, row_step, coverage);
        const auto lower = y + static_cast<std::int64_t>(row_step);
        expect_kernel_scores(second, lower, lower, ph, row_step, coverage);
      }
    }
  }
  // Guards against a one-sided comparison: refused and scored offsets must both occur, the scored
  // ones more often.
  EXPECT_GT(failed, 0u);
  EXPECT_GT(compared, failed);
}

TEST(DenseRunScorer, LeavesDenselyMaskedOrNonFiniteSearchPlanesToThePerOffsetKernel) {
  const std::size_t sw = 80, sh = 20;
  Plane patch{std::vector<float>(100, 0.5f), std::vector<float>(100, 1.0f), 10, 10};
  Plane masked{std::vector<float>(sw * sh, 0.0f), std::vector<float>(sw * sh, 1.0f), sw, sh};
  for (std::size_t i = 0; i < masked.weights.size(); i += 7) masked.weights[i] = 0.0f;
  Plane not_finite{std::vector<float>(sw * sh, 0.0f), std::vector<float>(sw * sh, 1.0f), sw, sh};
  // Only offsets 66 to 70 cover column 75, yet the whole run is refused.
  not_finite.values[3 * sw + 75] = std::numeric_limits<float>::quiet_NaN();
  for (const Plane* search : {&masked, &not_finite}) {
    DenseRunScorer scorer(*search, patch, 0, sw - 10 + 1);
    std::vector<float> r(sw - 10 + 1, 5.0f);
    EXPECT_FALSE(scorer.score_run(0, 0, 10, 1, 10.0f, r.data()));
    // The filler 5 is no possible correlation, so it shows that the refused run left this entry
    // alone.
    EXPECT_EQ(r.front(), 5.0f);
  }
}

}  // namespace
}  // namespace zn
