#include "core/decimal_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zn {
namespace {

struct DecimalCase {
  double value;
  int digits;
  const char* text;
};

// Exact binary ties go to the even digit; values that only look like ties in decimal go by
// their exact binary value, so an f32 score and the same literal as a double can differ.
TEST(DecimalText, RoundsTheExactBinaryValue) {
  const DecimalCase cases[] = {
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {0.625, 2, "0.62"},
      {0.875, 2, "0.88"},
      {-0.125, 2, "-0.12"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {0.0625, 3, "0.062"},
      {0.145f, 2, "0.14"},
      {0.585f, 2, "0.58"},
      {0.615f, 2, "0.62"},
      {0.615, 2, "0.61"},
      {0.005f, 2, "0.00"},
      {1.005, 2, "1.00"},
      {0.42f, 2, "0.42"},
      {0.999, 2, "1.00"},
      {0.0, 2, "0.00"},
      {1.0, 2, "1.00"},
      {12345.678, 2, "12345.68"},
      {1e20, 2, "100000000000000000000.00"},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(fixed_decimal_text(c.value, c.digits), c.text) << c.value << " to " << c.digits;
  }
}

TEST(DecimalText, ValuesThatAreNotNumbers) {
  EXPECT_EQ(fixed_decimal_text(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
  EXPECT_EQ(fixed_decimal_text(std::numeric_limits<double>::infinity(), 2), "inf");
  EXPECT_EQ(fixed_decimal_text(-std::numeric_limits<double>::infinity(), 2), "-inf");
  EXPECT_EQ(fixed_decimal_text(-std::numeric_limits<double>::max(), 0).size(), 310u);
}

}  // namespace
}  // namespace zn
