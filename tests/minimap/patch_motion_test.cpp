#include "minimap/patch_motion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/local_mean.hpp"
#include "support/terrain_fixture.hpp"

namespace zn {
namespace {

constexpr std::size_t S = PATCH_SIZE;
constexpr std::size_t TERRAIN_SIZE = 96;

std::vector<float> scaled_noise() {
  std::vector<float> v = test::smooth_noise(TERRAIN_SIZE, TERRAIN_SIZE, 7);
  for (float& x : v) x *= 255.0f;
  return v;
}

// Smooth terrain in luminance units, wide enough for views anywhere around its middle.
const std::vector<float>& terrain() {
  static const std::vector<float> values = scaled_noise();
  return values;
}

bool in_ring(std::size_t x, std::size_t y) {
  const float dx = static_cast<float>(x) + 0.5f - 24.0f;
  const float dy = static_cast<float>(y) + 0.5f - 24.0f;
  const float d2 = dx * dx + dy * dy;
  return d2 >= 23.04f && d2 <= 446.05435f;
}

// The high-passed ring patch of the view whose top-left lies at (left, top) of the terrain,
// as the minimap tracking takes it.
Plane ring_patch(std::size_t left, std::size_t top) {
  Plane p{std::vector<float>(S * S), std::vector<float>(S * S), S, S};
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = 0; x < S; ++x) {
      p.values[y * S + x] = terrain()[(top + y) * TERRAIN_SIZE + left + x];
      p.weights[y * S + x] = in_ring(x, y) ? 1.0f : 0.0f;
    }
  }
  return remove_local_mean(p, 4);
}

constexpr std::size_t VIEW = 24;
const Plane& reference() {
  static const Plane p = ring_patch(VIEW, VIEW);
  return p;
}
// The view moved by (+3, -2) cells: the terrain shows 3 cells left and 2 lower.
const Plane& moved() {
  static const Plane p = ring_patch(VIEW + 3, VIEW - 2);
  return p;
}

// The patch's cells where `take` holds replaced by those of another one.
template <typename Take>
Plane spliced(const Plane& base, const Plane& other, Take take) {
  Plane p = base;
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = 0; x < S; ++x) {
      if (take(x, y)) {
        p.values[y * S + x] = other.values[y * S + x];
        p.weights[y * S + x] = other.weights[y * S + x];
      }
    }
  }
  return p;
}

// Random values within a spread of 2 (per-sample variance below 4) where `where` holds.
template <typename Where>
Plane flattened(const Plane& base, Where where) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> tiny(0.0f, 1.9f);
  Plane p = base;
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = 0; x < S; ++x) {
      if (where(x, y)) p.values[y * S + x] = tiny(rng);
    }
  }
  return p;
}

// The patch plus independent noise of the given spread, on the same ring.
Plane noisy(const Plane& base, float spread, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, spread);
  Plane p = base;
  for (float& v : p.values) v += noise(rng);
  return p;
}

TEST(PatchCorrelationAt, Cases) {
  EXPECT_NEAR(patch_correlation_at(reference(), reference(), 0, 0, false, false), 1.0, 1e-9);
  // The moved terrain reproduces the reference at its offset only where both views share
  // the high-pass neighbourhood: high, though not 1.
  EXPECT_GT(patch_correlation_at(reference(), moved(), -3, 2, false, false), 0.9);
  EXPECT_LT(patch_correlation_at(reference(), moved(), 0, 0, false, false), 0.5);

  const auto everywhere = [](std::size_t, std::size_t) { return true; };
  EXPECT_EQ(
      patch_correlation_at(flattened(reference(), everywhere), reference(), 0, 0, false, false), 0);
  EXPECT_EQ(
      patch_correlation_at(reference(), flattened(reference(), everywhere), 0, 0, false, false), 0);
  // Offsets past the patch leave nothing to correlate.
  const std::int32_t huge = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(patch_correlation_at(reference(), reference(), huge, 0, true, false), 0);
  EXPECT_EQ(patch_correlation_at(reference(), reference(), -huge - 1, -huge - 1, true, true), 0);
  EXPECT_EQ(patch_correlation_at(reference(), reference(), 48, 0, false, false), 0);
}

TEST(PatchCorrelationAt, HalfCellReadsStayInsideThePatch) {
  // The reference is the current patch moved by +1.5 columns and rows up to column and row
  // 45; beyond them it holds values that no read of offset (1, 1) with half cells may pair.
  Plane current{std::vector<float>(S * S), std::vector<float>(S * S, 1.0f), S, S};
  for (std::size_t i = 0; i < S * S; ++i)
    current.values[i] = terrain()[(i / S) * TERRAIN_SIZE + i % S];
  Plane ref = current;
  const auto at = [&](std::size_t x, std::size_t y) { return current.values[y * S + x]; };
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = 0; x < S; ++x) {
      ref.values[y * S + x] =
          x <= 45 && y <= 45
              ? 0.25f * (at(x + 1, y + 1) + at(x + 2, y + 1) + at(x + 1, y + 2) + at(x + 2, y + 2))
              : 1000.0f;
    }
  }
  EXPECT_NEAR(patch_correlation_at(ref, current, 1, 1, true, true), 1.0, 1e-6);
}

TEST(PatchCorrelationAt, NeedsEightySampledCells) {
  // Every second row and column of a square block of valid cells is sampled: 9 x 9 = 81
  // cells count, 8 x 9 = 72 do not.
  const auto block = [](std::size_t columns) {
    Plane p = reference();
    for (std::size_t y = 0; y < S; ++y) {
      for (std::size_t x = 0; x < S; ++x) {
        const bool inside = x >= 6 && x < 6 + 2 * columns && y >= 6 && y < 24;
        p.weights[y * S + x] = inside ? 1.0f : 0.0f;
      }
    }
    return p;
  };
  EXPECT_NE(patch_correlation_at(block(9), block(9), 0, 0, false, false), 0);
  EXPECT_EQ(patch_correlation_at(block(8), block(8), 0, 0, false, false), 0);
  EXPECT_FALSE(confirm_displacement(block(8), block(8), 3.0f / 48, 0));
}

// Terrain repeating every 5 columns, valid everywhere: shifts by a period score exactly as
// well as no shift.
Plane repeating() {
  Plane p = reference();
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = 0; x < S; ++x) p.values[y * S + x] = terrain()[y * TERRAIN_SIZE + x % 5];
  }
  std::fill(p.weights.begin(), p.weights.end(), 1.0f);
  return p;
}

// Terrain enlarged three times (bilinear): neighbouring shifts score nearly as well as the
// true one.
Plane enlarged() {
  Plane p = reference();
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = 0; x < S; ++x) {
      const std::size_t tx = x / 3, ty = y / 3;
      const float fx = static_cast<float>(x % 3) / 3.0f, fy = static_cast<float>(y % 3) / 3.0f;
      const auto t = [&](std::size_t u, std::size_t v) { return terrain()[v * TERRAIN_SIZE + u]; };
      p.values[y * S + x] = (1 - fy) * ((1 - fx) * t(tx, ty) + fx * t(tx + 1, ty)) +
                            fy * ((1 - fx) * t(tx, ty + 1) + fx * t(tx + 1, ty + 1));
    }
  }
  return p;
}

TEST(FindPatchShift, ConsensusOfWindows) {
  const auto lower_right = [](std::size_t x, std::size_t y) { return x >= 24 && y >= 24; };
  const auto lower_half = [](std::size_t, std::size_t y) { return y >= 24; };
  // Another place of the terrain entirely.
  const Plane elsewhere = ring_patch(VIEW + 20, VIEW + 19);
  struct Case {
    const char* what;
    Plane current;
    PatchShift shift;
  };
  const Case cases[] = {
      {"identical patches", reference(), {1, 0, 0}},
      {"view moved by (+3, -2)", moved(), {1, -3, 2}},
      {"three windows agree", spliced(moved(), elsewhere, lower_right), {1, -3, 2}},
      {"two windows agree, two disagree", spliced(moved(), reference(), lower_half), {0, 0, 0}},
      {"unrelated terrain", elsewhere, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PatchShift s = find_patch_shift(reference(), c.current);
    EXPECT_EQ(s.found, c.shift.found) << c.what;
    if (c.shift.found) {
      EXPECT_EQ(s.dx, c.shift.dx) << c.what;
      EXPECT_EQ(s.dy, c.shift.dy) << c.what;
    }
  }
  EXPECT_EQ(find_patch_shift(repeating(), repeating()).found, 0u) << "no clear best";
  EXPECT_EQ(find_patch_shift(enlarged(), enlarged()).found, 1u) << "close neighbours";
  // Every window still finds the true shift, but noise keeps the scores below 0.78.
  EXPECT_EQ(find_patch_shift(reference(), noisy(moved(), 4.0f, 3)).found, 1u);
  EXPECT_EQ(find_patch_shift(reference(), noisy(moved(), 25.0f, 3)).found, 0u);
}

TEST(FindPatchShift, FlatWindowsDoNotVote) {
  const auto everywhere = [](std::size_t, std::size_t) { return true; };
  const auto lower_half = [](std::size_t, std::size_t y) { return y >= 22; };
  const Plane flat = flattened(reference(), everywhere);
  EXPECT_EQ(find_patch_shift(flat, flat).found, 0u);
  // Two textured windows are not enough, even on identical patches.
  const Plane half_flat = flattened(reference(), lower_half);
  EXPECT_EQ(find_patch_shift(half_flat, half_flat).found, 0u);
}

TEST(ConfirmDisplacement, Cases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A small motion, which a NaN taken as 0 would confirm.
  const Plane one_cell = ring_patch(VIEW + 1, VIEW);
  struct Case {
    const char* what;
    const Plane& current;
    float dx, dy;
    bool confirmed;
  };
  const Case cases[] = {
      {"the true motion", moved(), 3.0f / 48, -2.0f / 48, true},
      {"one cell off: still found among the nine offsets", moved(), 4.0f / 48, -2.0f / 48, true},
      {"no motion claimed", moved(), 0, 0, false},
      {"far from the true motion", moved(), -6.0f / 48, 6.0f / 48, false},
      {"identical patches, no motion", reference(), 0, 0, false},
      {"beyond half a patch", moved(), 0.6f, 0, false},
      {"one cell", one_cell, 1.0f / 48, 0, true},
      {"NaN", one_cell, nan, 0, false},
      {"infinite", moved(), std::numeric_limits<float>::infinity(), 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(confirm_displacement(reference(), c.current, c.dx, c.dy), c.confirmed) << c.what;
  }
}

TEST(ConfirmDisplacement, NegativeHalfCellOffsetRoundsDown) {
  // Rows of independent noise whose neighbouring columns correlate by about 0.28; the
  // reference is the current patch displaced by -2.5 columns (the mean of columns x - 3 and
  // x - 2), so the whole-cell offsets -3 and -2 score about 0.8 and only the half-cell
  // offset at floor(-5 / 2) = -3 reaches 1.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-50.0f, 50.0f);
  const std::size_t pad = 8;
  std::vector<float> row_noise((S + 2 * pad + 1) * S);
  for (float& v : row_noise) v = noise(rng);
  const auto field = [&](std::int64_t x, std::size_t y) {
    const std::size_t i =
        y * (S + 2 * pad + 1) + static_cast<std::size_t>(x + static_cast<std::int64_t>(pad));
    return row_noise[i] + 0.3f * row_noise[i + 1];
  };
  Plane current{std::vector<float>(S * S), std::vector<float>(S * S, 1.0f), S, S};
  Plane ref = current;
  for (std::size_t y = 0; y < S; ++y) {
    for (std::size_t x = 0; x < S; ++x) {
      const auto ix = static_cast<std::int64_t>(x);
      current.values[y * S + x] = field(ix, y);
      ref.values[y * S + x] = 0.5f * (field(ix - 3, y) + field(ix - 2, y));
    }
  }
  const double whole = patch_correlation_at(ref, current, -3, 0, false, false);
  ASSERT_GE(whole, 0.75);
  ASSERT_LT(whole, 0.85);
  EXPECT_NEAR(patch_correlation_at(ref, current, -3, 0, true, false), 1.0, 1e-6);
  // The claim (2 / 48, 0) expects offset -2; half cells from -6 / 2 to -2 / 2 are tried.
  EXPECT_TRUE(confirm_displacement(ref, current, 2.0f / 48, 0));
  // Expecting -1, the half cells reach only -1.5: 0.8 stays below the confirmation score.
  EXPECT_FALSE(confirm_displacement(ref, current, 1.0f / 48, 0));
}

TEST(MeasurePatchMotion, KnownShiftElsePatchShift) {
  const PatchMotion known{1, 0.25f, -0.5f};
  const PatchMotion kept = measure_patch_motion(known, reference(), moved());
  EXPECT_EQ(kept.found, 1u);
  EXPECT_EQ(kept.dx, 0.25f);
  EXPECT_EQ(kept.dy, -0.5f);

  const PatchMotion measured = measure_patch_motion({}, reference(), moved());
  EXPECT_EQ(measured.found, 1u);
  EXPECT_EQ(measured.dx, -3.0f / 48);
  EXPECT_EQ(measured.dy, 2.0f / 48);

  const Plane elsewhere = ring_patch(VIEW + 20, VIEW + 19);
  EXPECT_EQ(measure_patch_motion({}, reference(), elsewhere).found, 0u);
}

TEST(PatchMotionDeathTest, PatchOfAnotherSize) {
  const Plane small = test::noise_plane(47, 48, 1);
  EXPECT_DEATH(find_patch_shift(reference(), small), "48 x 48");
  EXPECT_DEATH(patch_correlation_at(small, reference(), 0, 0, false, false), "48 x 48");
}

}  // namespace
}  // namespace zn
