/*
 * Checks the number helpers at the edges of their ranges. saturating_cast drops the fraction,
 * clamps to the target type's limits and turns NaN into 0; max_ignore_nan and min_ignore_nan
 * return the other argument when one is NaN.
 */
#include "core/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zn {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SaturatingCast, ToUnsigned32) {
  struct Case {
    float in;
    std::uint32_t out;
  };
  // 4294967040 is the largest float below 2^32, as floats there are 256 apart, and it converts
  // exactly. The next float is 2^32 itself, one more than the type can hold, so it clamps.
  const Case cases[] = {
      {kNaN, 0},
      {-kInf, 0},
      {-1.0f, 0},
      {-0.9f, 0},
      {0.0f, 0},
      {0.99f, 0},
      {250.25f, 250},
      {4294967040.0f, 4294967040u},
      {4294967296.0f, 4294967295u},
      {1e20f, 4294967295u},
      {kInf, 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(saturating_cast<std::uint32_t>(c.in), c.out) << c.in;
}

TEST(SaturatingCast, ToSignedAndNarrowTypes) {
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.5f), -2);
  EXPECT_EQ(saturating_cast<std::int32_t>(-1e12f), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int32_t>(3e9f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int32_t>(kNaN), 0);
  EXPECT_EQ(saturating_cast<std::uint8_t>(255.9f), 255);
  EXPECT_EQ(saturating_cast<std::uint8_t>(256.0f), 255);
  EXPECT_EQ(saturating_cast<std::int16_t>(-40000.0), -32768);
  // As a double this literal is 2^64, one past the largest value; the next check uses a number
  // below -2^63, about -9.22e18.
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(saturating_cast<std::int64_t>(-9.3e18), std::numeric_limits<std::int64_t>::min());
}

TEST(IgnoreNanMinMax, NanOnEitherSideIsIgnored) {
  EXPECT_EQ(max_ignore_nan(kNaN, 0.0f), 0.0f);
  EXPECT_EQ(max_ignore_nan(0.0f, kNaN), 0.0f);
  EXPECT_EQ(min_ignore_nan(kNaN, 5.0f), 5.0f);
  EXPECT_EQ(min_ignore_nan(5.0f, kNaN), 5.0f);
  // With two NaNs there is no number to return. isnan is needed because NaN is not equal even to
  // itself.
  EXPECT_TRUE(std::isnan(max_ignore_nan(kNaN, kNaN)));
  EXPECT_EQ(max_ignore_nan(-1.0f, 2.0f), 2.0f);
  EXPECT_EQ(min_ignore_nan(-1.0f, 2.0f), -1.0f);
  EXPECT_EQ(max_ignore_nan(-static_cast<double>(kInf), 3.0), 3.0);
}

}  // namespace
}  // namespace zn
