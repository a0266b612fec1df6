#include "minimap/landmark_descriptor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "minimap/template_registration.hpp"
#include "support/minimap_capture.hpp"

namespace zn {
namespace {

RgbaImage grey_image(std::uint32_t side, auto grey_at) {
  RgbaImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = test::pixel_at(image, x, y);
      p[0] = p[1] = p[2] = grey_at(x, y);
    }
  }
  return image;
}

bool in_ring(std::size_t row, std::size_t column) {
  const double d2 = std::pow(row + 0.5 - 16, 2) + std::pow(column + 0.5 - 16, 2);
  return d2 >= 10.24 && d2 <= 198.2464;
}

TEST(LandmarkDescriptor, KeepsOnlyTheRingBetweenArrowAndFrame) {
  // A flat grey picture high-passes to 0 everywhere, so every kept cell is 128.
  const LandmarkDescriptor flat =
      make_landmark_descriptor(grey_image(128, [](auto, auto) { return 100; }));
  for (std::size_t row = 0; row < LANDMARK_GRID; ++row) {
    for (std::size_t column = 0; column < LANDMARK_GRID; ++column) {
      EXPECT_EQ(flat[row * LANDMARK_GRID + column], in_ring(row, column) ? 128 : 0)
          << row << " " << column;
    }
  }
  EXPECT_EQ(compare_landmark_descriptors(flat, flat), 0.0f);  // no contrast
}

TEST(LandmarkDescriptor, BytesAreClampedAboveZero) {
  // Stripes of black (masked by the grid) and white would clip; a steep ramp saturates.
  const LandmarkDescriptor steep =
      make_landmark_descriptor(grey_image(64, [](std::uint32_t x, std::uint32_t) {
        return static_cast<std::uint8_t>(x % 8 < 4 ? 20 : 215);
      }));
  int low = 0, high = 0;
  for (std::size_t k = 0; k < LANDMARK_CELLS; ++k) {
    if (!in_ring(k / LANDMARK_GRID, k % LANDMARK_GRID)) continue;
    EXPECT_GE(steep[k], 1);
    low += steep[k] < 128 ? 1 : 0;
    high += steep[k] > 128 ? 1 : 0;
  }
  EXPECT_GT(low, 100);
  EXPECT_GT(high, 100);
}

TEST(LandmarkDescriptor, ComparesTerrainByMaskedCorrelation) {
  test::DrawnMinimap view;
  const LandmarkDescriptor here = make_landmark_descriptor(test::draw_minimap(view));
  EXPECT_EQ(compare_landmark_descriptors(here, here), 1.0f);

  view.x += 0.001f;  // a quarter of a template cell
  const float nearby =
      compare_landmark_descriptors(here, make_landmark_descriptor(test::draw_minimap(view)));
  view.x = 0.25f;
  view.y = 0.7f;
  const float elsewhere =
      compare_landmark_descriptors(here, make_landmark_descriptor(test::draw_minimap(view)));
  EXPECT_GT(nearby, 0.84f);
  EXPECT_LT(elsewhere, 0.5f);

  LandmarkDescriptor inverted = here;
  for (std::uint8_t& b : inverted) b = b == 0 ? 0 : static_cast<std::uint8_t>(256 - b);
  EXPECT_LT(compare_landmark_descriptors(here, inverted), -0.99f);
}

TEST(LandmarkDescriptor, NeedsThreeHundredFiftyCommonCells) {
  LandmarkDescriptor a{}, b{};
  for (std::size_t k = 0; k < 350; ++k) {
    a[k] = static_cast<std::uint8_t>(40 + k % 170);
    b[k] = a[k];
  }
  EXPECT_EQ(compare_landmark_descriptors(a, b), 1.0f);
  b[0] = 0;
  EXPECT_EQ(compare_landmark_descriptors(a, b), 0.0f);
}

TEST(LandmarkDescriptor, NeedsContrastOfTwoLevelsPerCell) {
  // vx = n Sxx - Sx^2 is n^2 times the variance: a spread of +-2 gives exactly 4 n^2.
  LandmarkDescriptor two{}, one{};
  for (std::size_t k = 0; k < 400; ++k) {
    two[k] = static_cast<std::uint8_t>(k % 2 ? 130 : 126);
    one[k] = static_cast<std::uint8_t>(k % 2 ? 129 : 127);
  }
  EXPECT_EQ(compare_landmark_descriptors(two, two), 1.0f);
  EXPECT_EQ(compare_landmark_descriptors(one, one), 0.0f);
}

// The registration's shifted search tries the unshifted pair too, so it can never score a
// pair below the plain comparison: both must compute r alike.
TEST(LandmarkDescriptor, ComparisonAgreesWithTheUnshiftedTermOfTheShiftedScore) {
  std::mt19937 rng(11);
  std::normal_distribution<double> terrain(0, 1);
  int compared = 0;
  for (int pair = 0; pair < 2000; ++pair) {
    const double contrast = 2 + pair % 40;
    const double noise = 0.2 + (pair % 7) * 0.3;
    LandmarkDescriptor a{}, b{};
    for (std::size_t k = 0; k < LANDMARK_CELLS; ++k) {
      if (!in_ring(k / LANDMARK_GRID, k % LANDMARK_GRID)) continue;
      const double here = terrain(rng) * contrast;
      const auto to_byte = [](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v + 128), 1L, 255L));
      };
      a[k] = to_byte(here);
      b[k] = to_byte(here + terrain(rng) * contrast * noise);
    }
    const float plain = compare_landmark_descriptors(a, b);
    if (plain != 0.0f) ++compared;
    ASSERT_LE(plain, shifted_landmark_score(a, b)) << "pair " << pair;
  }
  EXPECT_GT(compared, 1900);
}

}  // namespace
}  // namespace zn
