#include "core/pearson_sums.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace zn {
namespace {

PearsonSums sums_of(const std::vector<double>& a, const std::vector<double>& b) {
  PearsonSums sums;
  for (std::size_t i = 0; i < a.size(); ++i) sums.add(a[i], b[i]);
  return sums;
}

TEST(PearsonSums, ExactAtTheEndsAndNoneWithoutVariance) {
  struct Case {
    const char* what;
    std::vector<double> a, b;
    double min_sample_variance;
    std::optional<double> r;
  };
  const Case cases[] = {
      {"rising together", {1, 2, 3, 4}, {3, 5, 7, 9}, 0, 1.0},
      {"opposed", {1, 2, 3, 4}, {8, 6, 4, 2}, 0, -1.0},
      {"one side flat", {1, 2, 3, 4}, {5, 5, 5, 5}, 0, std::nullopt},
      {"no pairs", {}, {}, 0, std::nullopt},
      // n Σx² − (Σx)² for (-2, 2) is 16 = 4 n²: the floor itself is enough ...
      {"variance at the floor", {-2, 2}, {-2, 2}, 4, 1.0},
      // ... and a hair above it is not.
      {"variance below the floor", {-2, 2}, {-2, 2}, 4.0001, std::nullopt},
      {"the other side below the floor", {-2, 2}, {-1, 1}, 4, std::nullopt},
      {"NaN sample", {1, NAN, 3}, {1, 2, 3}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sums_of(c.a, c.b).correlation(c.min_sample_variance), c.r) << c.what;
  }
}

TEST(PearsonSums, EqualsTheTwoPassFormula) {
  std::mt19937 rng(3);
  std::normal_distribution<double> value(100, 30);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<double> a, b;
    for (int i = 0; i < 200; ++i) {
      a.push_back(value(rng));
      b.push_back(0.5 * a.back() + value(rng));
    }
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    double cab = 0, caa = 0, cbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      cab += (a[i] - ma) * (b[i] - mb);
      caa += (a[i] - ma) * (a[i] - ma);
      cbb += (b[i] - mb) * (b[i] - mb);
    }
    const std::optional<double> r = sums_of(a, b).correlation(0);
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r, cab / std::sqrt(caa * cbb), 1e-12) << trial;
  }
}

}  // namespace
}  // namespace zn
