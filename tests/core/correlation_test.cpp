/*
 * Checks the exact scorer for one offset, the dense window search and the sparse search against
 * planes whose answer is known beforehand. The usual course is to fill a plane with seeded noise,
 * crop a patch from it or paste one into it, run the searches and compare the peak with the
 * planted offset. Many checks run twice, on the path the processor selects and with AVX2 switched
 * off, which holds both to the same results. Other tests pin down where the fast path may differ,
 * using planes built to mislead its sampling.
 */
#include "core/correlation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include "kernels/cpu_dispatch.hpp"
#include "platform/cpu.hpp"
#include "support/plane_crop.hpp"

namespace zn {
namespace {

// High-passed planes hold 0 in their masked cells.
Plane noise_plane(std::size_t width, std::size_t height, double masked_share, std::mt19937& rng) {
  // Cells start as value 0 and weight 1, so a masked cell needs only its weight cleared. It draws
  // no noise, so changing the masked share also changes the random numbers that follow. The seeds
  // fix the planes for one standard library only, since implementations may differ in how
  // normal_distribution produces its values.
  Plane p{std::vector<float>(width * height), std::vector<float>(width * height, 1.0f), width,
          height};
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::bernoulli_distribution masked(masked_share);
  for (std::size_t i = 0; i < p.values.size(); ++i) {
    if (masked(rng)) {
      p.weights[i] = 0.0f;
    } else {
      p.values[i] = noise(rng);
    }
  }
  return p;
}

// Copies the weights too, so the pasted area takes over the patch's mask. Nothing checks the
// bounds: x + patch.width and y + patch.height must stay within `into`, or cells wrap into the
// next row or are written past the end.
void paste(Plane& into, const Plane& patch, std::size_t x, std::size_t y) {
  for (std::size_t r = 0; r < patch.height; ++r) {
    for (std::size_t c = 0; c < patch.width; ++c) {
      into.values[(y + r) * into.width + x + c] = patch.values[r * patch.width + c];
      into.weights[(y + r) * into.width + x + c] = patch.weights[r * patch.width + c];
    }
  }
}

// Runs the check on the dispatched path, then again with the AVX2 kernels switched off.
void on_both_paths(const std::function<void()>& check) {
  {
    SCOPED_TRACE("dispatched path");
    check();
  }
  platform::SystemOverrides no_avx2;
  no_avx2.avx2 = false;
  platform::ScopedSystemOverrides scalar(no_avx2);
  SCOPED_TRACE("scalar path");
  check();
}

std::vector<CorrelationPeak> both_searches(const Plane& search, const Plane& patch, int x0, int x1,
                                           int y0, int y1, std::int8_t polarity) {
  return {search_correlation_window(search, patch, x0, x1, y0, y1, 1, 10.0f, polarity),
          sparse_correlation_search(search, patch, x0, x1, y0, y1, 1, polarity)};
}

// `raw` is the signed correlation and `score` the value after polarity, so a perfect inverted
// match has raw -1 but score 1 under polarity 0 or -1.
void expect_peak(const CorrelationPeak& p, int x, int y, float score, float raw) {
  EXPECT_EQ(p.found, 1u);
  EXPECT_EQ(p.x, x);
  EXPECT_EQ(p.y, y);
  EXPECT_NEAR(p.score, score, 1e-5f);
  EXPECT_NEAR(p.raw, raw, 1e-5f);
}

// Masked search cells (and whatever the patch holds there) take no part in the dense
// search; sizes on both sides of the sampled-row area.
TEST(Correlation, PlantedPatchIsFoundWithScoreOne) {
  struct Case {
    std::size_t search_width, search_height, patch_width, patch_height, x, y;
  };
  const Case cases[] = {
      {90, 70, 24, 20, 37, 21}, {160, 90, 48, 32, 101, 40}, {70, 60, 40, 30, 3, 29}};
  std::mt19937 rng(1);
  for (const Case& c : cases) {
    Plane search = noise_plane(c.search_width, c.search_height, 0.1, rng);
    Plane patch = crop(search, c.x, c.y, c.patch_width, c.patch_height);
    // Garbage under the search mask, which the sparse search sees masked in the patch.
    for (std::size_t i = 0; i < patch.values.size(); ++i) {
      // Has to come before the extra masking: afterwards, 42 would also land on cells that are
      // valid in the search and could spoil the dense match.
      if (patch.weights[i] == 0.0f) patch.values[i] = 42.0f;
      if (i % 7 == 3) patch.weights[i] = 0.0f;
    }
    on_both_paths([&] {
      // The window reaches beyond the offsets where the patch lies inside; partial overlaps must
      // not beat the planted one.
      for (const CorrelationPeak& p :
           both_searches(search, patch, -10, static_cast<int>(c.search_width), -10,
                         static_cast<int>(c.search_height), 1)) {
        expect_peak(p, static_cast<int>(c.x), static_cast<int>(c.y), 1.0f, 1.0f);
      }
    });
  }
}

TEST(Correlation, InvertedPatchUnderEachPolarity) {
  std::mt19937 rng(2);
  const Plane search = noise_plane(80, 60, 0.0, rng);
  Plane patch = crop(search, 30, 20, 24, 20);
  for (float& v : patch.values) v = -v;
  on_both_paths([&] {
    for (const CorrelationPeak& p : both_searches(search, patch, 0, 56, 0, 40, 0))
      expect_peak(p, 30, 20, 1.0f, -1.0f);
    for (const CorrelationPeak& p : both_searches(search, patch, 0, 56, 0, 40, -1))
      expect_peak(p, 30, 20, 1.0f, -1.0f);
    // With a single offset in the window, polarity 1 has no better choice, so a peak is reported
    // even with a negative score.
    for (const CorrelationPeak& p : both_searches(search, patch, 30, 30, 20, 20, 1))
      expect_peak(p, 30, 20, -1.0f, -1.0f);
    // The wide window offers offsets that match a little by chance, and a positive score there
    // beats the inverted patch's -1.
    for (const CorrelationPeak& p : both_searches(search, patch, 0, 56, 0, 40, 1)) {
      EXPECT_EQ(p.found, 1u);
      EXPECT_GT(p.score, 0.0f);
      EXPECT_FALSE(p.x == 30 && p.y == 20);
    }
  });
}

TEST(Correlation, ExactScorerNeedsThreeByThreeOverlap) {
  std::mt19937 rng(3);
  const Plane search = noise_plane(30, 20, 0.0, rng);
  const Plane patch = noise_plane(10, 8, 0.0, rng);
  struct Case {
    int x, y;
    bool scored;
  };
  // The overlap is counted per axis: x = 28 leaves 30 - 28 = 2 columns and x = 27 leaves 3; x = -8
  // leaves 10 - 8 = 2. At (-7, -5) exactly 3 x 3 cells remain.
  const Case cases[] = {{28, 5, false}, {27, 5, true}, {-8, 5, false}, {-7, 5, true},
                        {5, 18, false}, {5, 17, true}, {-7, -5, true}, {-8, -5, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(correlate_at_offset(search, patch, c.x, c.y, 0.0f).has_value(), c.scored)
        << c.x << "," << c.y;
    on_both_paths([&] {
      const CorrelationPeak p =
          search_correlation_window(search, patch, c.x, c.x, c.y, c.y, 1, 0.0f, 0);
      EXPECT_EQ(p.found, c.scored ? 1u : 0u) << c.x << "," << c.y;
    });
  }
  // Coverage counts valid search cells only.
  Plane half_masked = search;
  // The width is even, so this masks every even column. At x = 5 the patch covers columns 5 to 14,
  // of which 5 are valid, giving 5 * 8 = 40 cells: a minimum of 40 is met, 41 is not.
  for (std::size_t i = 0; i < half_masked.values.size(); i += 2) {
    half_masked.values[i] = 0.0f;
    half_masked.weights[i] = 0.0f;
  }
  EXPECT_TRUE(correlate_at_offset(half_masked, patch, 5, 5, 40.0f).has_value());
  EXPECT_FALSE(correlate_at_offset(half_masked, patch, 5, 5, 41.0f).has_value());
}

// Large enough for the fast dense path to keep four candidates.
TEST(Correlation, EqualScoresGoToTheFirstOffsetInRowMajorOrder) {
  std::mt19937 rng(4);
  Plane search = noise_plane(100, 70, 0.1, rng);
  const Plane patch = crop(search, 50, 8, 32, 24);
  paste(search, patch, 10, 30);  // later row, earlier column
  Plane same_row = search;
  // This copy also overwrites two rows of the one at (10, 30), which does not matter: the two
  // perfect matches in row 8 come first, and of those the earlier column wins.
  paste(same_row, patch, 12, 8);
  on_both_paths([&] {
    for (const CorrelationPeak& p : both_searches(search, patch, 0, 68, 0, 46, 1))
      expect_peak(p, 50, 8, 1.0f, 1.0f);
    for (const CorrelationPeak& p : both_searches(same_row, patch, 0, 68, 0, 46, 1))
      expect_peak(p, 12, 8, 1.0f, 1.0f);
  });
}

TEST(Correlation, NothingToFind) {
  std::mt19937 rng(5);
  const Plane search = noise_plane(60, 40, 0.0, rng);
  const Plane patch = crop(search, 10, 10, 20, 10);
  Plane uniform = search;
  std::fill(uniform.values.begin(), uniform.values.end(), 0.5f);
  Plane sparse_patch = patch;  // 60 of 200 cells valid: exactly 30%
  for (std::size_t i = 0; i < sparse_patch.weights.size(); ++i)
    sparse_patch.weights[i] = i % 10 < 3 ? 1.0f : 0.0f;
  Plane too_sparse = sparse_patch;
  // Leaves 59 of 200 cells, 29.5%, so the sparse search finds nothing, while the 60 cells of
  // `sparse_patch` are still enough.
  too_sparse.weights[0] = 0.0f;

  on_both_paths([&] {
    // A constant plane has no variance, so no offset gets a score.
    for (const CorrelationPeak& p : both_searches(uniform, patch, 0, 40, 0, 30, 0))
      EXPECT_EQ(p.found, 0u);
    for (const CorrelationPeak& p : both_searches(search, patch, 5, 4, 0, 30, 0))
      EXPECT_EQ(p.found, 0u);
    for (const CorrelationPeak& p : both_searches(search, patch, 0, 40, 9, 8, 0))
      EXPECT_EQ(p.found, 0u);
    // Empty only once clamped to the offsets where the patch lies inside.
    EXPECT_EQ(sparse_correlation_search(search, patch, 41, 60, 0, 30, 1, 0).found, 0u);
    EXPECT_EQ(sparse_correlation_search(search, patch, -20, -1, 0, 30, 1, 0).found, 0u);
    // Swapped arguments: a 60 x 40 patch fits nowhere in a 20 x 10 plane.
    EXPECT_EQ(sparse_correlation_search(patch, search, -5, 5, -5, 5, 1, 0).found, 0u);
    EXPECT_EQ(sparse_correlation_search(search, too_sparse, 0, 40, 0, 30, 1, 0).found, 0u);
    expect_peak(sparse_correlation_search(search, sparse_patch, 0, 40, 0, 30, 1, 0), 10, 10, 1.0f,
                1.0f);
  });
}

// The 96 cells the sparse ranking samples, by the fixed interleaving rule.
std::vector<std::size_t> ranking_cells(std::size_t n) {
  std::vector<std::size_t> cells;
  // Splits n cells into 96 equal stretches and takes one from each; 37 shares no factor with 96,
  // so the position inside the stretch differs for every k. With n = 400, k = 1 gives (96 + 54) *
  // 400 / 9216 = 6 and k = 95 gives 399. It has to follow the rule in the search itself, or the
  // test below flattens the wrong cells.
  for (std::size_t k = 0; k < 96; ++k) cells.push_back((96 * k + (37 * k + 17) % 96) * n / 9216);
  return cells;
}

// At the best offset the ranked cells are flat, so the kernel cannot rank it and only an
// exhaustive search finds it: this tells the fast path from the exact one.
TEST(Correlation, SparseSearchIsExhaustiveBelowTheFastPathsLimits) {
  std::mt19937 rng(6);
  Plane search = noise_plane(60, 40, 0.0, rng);
  const Plane patch = noise_plane(20, 20, 0.0, rng);
  Plane hidden = patch;
  for (std::size_t cell : ranking_cells(400)) hidden.values[cell] = 0.0f;
  paste(search, hidden, 25, 10);

  struct Case {
    int x0, x1, y0, y1;
    bool exhaustive;  // on a processor with AVX2 and FMA
  };
  // Every window contains the planted offset (25, 10), so the kind of search decides whether it is
  // found. The cases close in on two limits: 15 columns against 16, and 224 positions against 240.
  const Case cases[] = {
      {0, 40, 0, 20, false},
      {18, 32, 0, 20, true},   // 15 columns
      {17, 32, 3, 16, true},   // 16 x 14 = 224 positions
      {17, 32, 3, 17, false},  // 16 x 15 = 240 positions
  };
  for (const Case& c : cases) {
    const CorrelationPeak fast =
        sparse_correlation_search(search, patch, c.x0, c.x1, c.y0, c.y1, 1, 1);
    EXPECT_EQ(fast.found, 1u);
    if (c.exhaustive || !fast_kernels_available()) {
      EXPECT_TRUE(fast.x == 25 && fast.y == 10) << c.x0 << ".." << c.x1;
    } else {
      EXPECT_FALSE(fast.x == 25 && fast.y == 10) << c.x0 << ".." << c.x1;
    }
    platform::SystemOverrides no_fma;
    no_fma.fma = false;
    platform::ScopedSystemOverrides scalar(no_fma);
    const CorrelationPeak exact =
        sparse_correlation_search(search, patch, c.x0, c.x1, c.y0, c.y1, 1, 1);
    EXPECT_TRUE(exact.x == 25 && exact.y == 10);
    // 96 of 400 cells were flattened, so the correlation should be near sqrt(304 / 400) = 0.87;
    // the tolerance allows for the random values.
    EXPECT_NEAR(exact.score, 0.87f, 0.05f);
  }
}

// Traps match the patch on every fifth row only, the rows a search plane under 128 cells
// wide samples for this overlap; the true offset matches everywhere, with noise. Four
// traps fill the candidate list there, so the fast path reports a trap.
TEST(Correlation, DenseRowSamplingFollowsTheSearchPlaneWidth) {
  std::mt19937 rng(8);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  const Plane patch = noise_plane(40, 40, 0.0, rng);
  for (const std::size_t width : {100u, 128u}) {
    Plane search = noise_plane(width, 240, 0.0, rng);
    for (std::size_t trap = 0; trap < 5; ++trap) {
      // Runs over rows 2, 7 and so on to 37: only 8 of a trap's 40 rows match, so its full score
      // is about 0.2, though the sampled rows alone match perfectly.
      for (std::size_t r = 2; r < 40; r += 5) {
        for (std::size_t c = 0; c < 40; ++c)
          search.values[(trap * 40 + r) * width + c] = patch.values[r * 40 + c];
      }
    }
    Plane noisy = patch;
    // Noise of 0.3 lowers the true offset to about 1 / sqrt(1.09) = 0.96, under the traps' sampled
    // score of 1 but far above their full one.
    for (float& v : noisy.values) v += noise(rng);
    paste(search, noisy, 30, 200);
    const int x1 = static_cast<int>(width) - 40;
    const CorrelationPeak fast =
        search_correlation_window(search, patch, 0, x1, 0, 200, 1, 100.0f, 1);
    if (width < 128 && fast_kernels_available()) {
      EXPECT_EQ(fast.x, 0);
      EXPECT_EQ(fast.y % 40, 0);
      EXPECT_LT(fast.y, 200);
    } else {
      EXPECT_EQ(fast.x, 30);
      EXPECT_EQ(fast.y, 200);
    }
    platform::SystemOverrides no_avx2;
    no_avx2.avx2 = false;
    platform::ScopedSystemOverrides scalar(no_avx2);
    const CorrelationPeak exact =
        search_correlation_window(search, patch, 0, x1, 0, 200, 1, 100.0f, 1);
    EXPECT_EQ(exact.x, 30);
    EXPECT_EQ(exact.y, 200);
  }
}

// Random planes with a noisy planted patch: the fast and the scalar path report the same
// peak, dense and sparse, across sizes, masks, windows, strides and polarities.
TEST(Correlation, FastAndScalarPathsAgreeOnRandomCases) {
  if (!fast_kernels_available()) GTEST_SKIP() << "no AVX2/FMA";
  std::mt19937 rng(10);
  const auto uniform = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  std::normal_distribution<float> noise(0.0f, 0.4f);
  for (int trial = 0; trial < 1000; ++trial) {
    const int sw = uniform(30, 140), sh = uniform(24, 90);
    const int pw = uniform(8, std::min(sw - 4, 40)), ph = uniform(6, std::min(sh - 4, 36));
    const int stride = uniform(1, 2);
    const int px = uniform(0, (sw - pw) / stride) * stride,
              py = uniform(0, (sh - ph) / stride) * stride;
    const std::int8_t polarity = static_cast<std::int8_t>(uniform(-1, 1));
    Plane search = noise_plane(static_cast<std::size_t>(sw), static_cast<std::size_t>(sh),
                               uniform(0, 30) / 100.0, rng);
    Plane patch = crop(search, static_cast<std::size_t>(px), static_cast<std::size_t>(py),
                       static_cast<std::size_t>(pw), static_cast<std::size_t>(ph));
    // Negating the patch for polarity -1 lets the planted offset score positively under that
    // polarity too.
    const float sign = polarity == -1 ? -1.0f : 1.0f;
    for (std::size_t i = 0; i < patch.values.size(); ++i) {
      patch.values[i] = sign * patch.values[i] + noise(rng);
      patch.weights[i] = uniform(0, 99) < 75 ? 1.0f : 0.0f;
    }
    // Wide windows give the dense search runs of offsets scored together.
    const int x0 = px - stride * uniform(0, 14), x1 = px + stride * uniform(0, trial % 2 ? 14 : 60);
    const int y0 = py - stride * uniform(0, 10), y1 = py + stride * uniform(0, 10);
    const float coverage = static_cast<float>(uniform(0, pw * ph / 2));

    const auto run = [&] {
      return std::pair{
          search_correlation_window(search, patch, x0, x1, y0, y1,
                                    static_cast<std::uint64_t>(stride), coverage, polarity),
          sparse_correlation_search(search, patch, x0, x1, y0, y1, stride, polarity)};
    };
    const auto fast = run();
    platform::SystemOverrides no_avx2;
    no_avx2.avx2 = false;
    platform::ScopedSystemOverrides scalar(no_avx2);
    const auto exact = run();
    for (const auto& [f, e] :
         {std::pair{fast.first, exact.first}, std::pair{fast.second, exact.second}}) {
      // Compared without tolerance, scores included, so both paths must arrive at the same float.
      // When nothing is found the other fields are still compared and have to agree.
      ASSERT_EQ(f.found, e.found) << "trial " << trial;
      ASSERT_EQ(f.x, e.x) << "trial " << trial;
      ASSERT_EQ(f.y, e.y) << "trial " << trial;
      ASSERT_EQ(f.score, e.score) << "trial " << trial;
      ASSERT_EQ(f.raw, e.raw) << "trial " << trial;
    }
  }
}

TEST(CorrelationDeathTest, MismatchedPlanesStop) {
  std::mt19937 rng(12);
  const Plane search = noise_plane(30, 20, 0.0, rng);
  Plane short_values = noise_plane(10, 8, 0.0, rng);
  // Leaves 79 values against 80 weights, while `wrong_height` below has lists of 80 cells but
  // claims 10 x 9 = 90. The calls put a bad plane twice in the patch's place and once in the
  // search plane's.
  short_values.values.pop_back();
  Plane wrong_height = noise_plane(10, 8, 0.0, rng);
  wrong_height.height = 9;
  EXPECT_DEATH(correlate_at_offset(search, short_values, 0, 0, 0.0f), "plane lists do not match");
  EXPECT_DEATH(search_correlation_window(wrong_height, search, 0, 5, 0, 5, 1, 0.0f, 0),
               "plane lists do not match");
  EXPECT_DEATH(sparse_correlation_search(search, wrong_height, 0, 5, 0, 5, 1, 0),
               "plane lists do not match");
}

}  // namespace
}  // namespace zn
