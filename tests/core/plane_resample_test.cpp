/*
 * Checks resample_plane_window, which computes a window of a plane scaled to a new size, against
 * two slow reference formulas. Random source cells go through the function and through the
 * reference that fits the sizes: box means when the source is at least twice the new size both
 * ways, bilinear otherwise. Shrinking cases that must be bilinear are also compared with the box
 * formula, to show that the two can be told apart. The remaining tests cover a reversed window and
 * arguments that stop the program.
 */
#include "core/plane_resample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace zn {
namespace {

struct Source {
  std::size_t width, height;
  std::vector<float> values;
};

// Whole levels from 0 to 15 add up without rounding, so box sums in the reference are exact.
Source random_source(std::size_t width, std::size_t height, std::mt19937& rng) {
  Source s{width, height, std::vector<float>(width * height)};
  std::uniform_int_distribution<int> level(0, 15);
  for (float& v : s.values) v = static_cast<float>(level(rng));
  return s;
}

// Mean of the source cells whose index range falls in the new cell, found by testing
// every source cell.
double box_reference(const Source& s, std::size_t wn, std::size_t hn, std::size_t x,
                     std::size_t y) {
  double sum = 0;
  double count = 0;
  for (std::size_t r = 0; r < s.height; ++r) {
    for (std::size_t c = 0; c < s.width; ++c) {
      // A source row belongs to the new row in which its lower edge falls. Multiplying both sides
      // out keeps this in whole numbers: from 9 columns to 4, edges 4 and 8 are within 9, so new
      // column 0 takes source columns 0 and 1, and the last one takes 6, 7 and 8.
      const bool in_rows = s.height * y < (r + 1) * hn && (r + 1) * hn <= s.height * (y + 1);
      const bool in_columns = s.width * x < (c + 1) * wn && (c + 1) * wn <= s.width * (x + 1);
      if (in_rows && in_columns) {
        sum += static_cast<double>(s.values[r * s.width + c]);
        ++count;
      }
    }
  }
  return sum / count;
}

double bilinear_reference(const Source& s, std::size_t wn, std::size_t hn, std::size_t x,
                          std::size_t y) {
  const auto centre = [](std::size_t i, std::size_t from, std::size_t to) {
    // Lines up cell centres, not corners, and holds positions at the border cells. From 3 cells to
    // 10, index 0 gives -0.35, held at 0, and index 5 gives 5.5 * 0.3 - 0.5 = 1.15.
    const double p =
        (static_cast<double>(i) + 0.5) * static_cast<double>(from) / static_cast<double>(to) - 0.5;
    return std::clamp(p, 0.0, static_cast<double>(from - 1));
  };
  const double sy = centre(y, s.height, hn);
  const double sx = centre(x, s.width, wn);
  double value = 0;
  for (std::size_t r = 0; r < s.height; ++r) {
    for (std::size_t c = 0; c < s.width; ++c) {
      // The weight falls from 1 to 0 over one cell's distance, so at most two cells per axis
      // count: position 1.15 takes 0.85 of cell 1 and 0.15 of cell 2.
      const double wy = std::max(0.0, 1.0 - std::fabs(sy - static_cast<double>(r)));
      const double wx = std::max(0.0, 1.0 - std::fabs(sx - static_cast<double>(c)));
      value += wy * wx * static_cast<double>(s.values[r * s.width + c]);
    }
  }
  return value;
}

TEST(PlaneResample, WindowsEqualBruteForceInTheModeTheSizesChoose) {
  struct Case {
    std::size_t ws, hs, wn, hn;
    bool box;
  };
  const Case cases[] = {
      {8, 6, 4, 3, true},  {9, 7, 4, 3, true},  {20, 12, 3, 5, true},
      {8, 7, 4, 4, false},  // twice as wide but one row short of twice as high
      {7, 8, 4, 4, false}, {5, 5, 7, 3, false}, {3, 2, 10, 9, false},
      {1, 1, 3, 2, false},
  };
  std::mt19937 rng(21);
  for (const Case& c : cases) {
    const Source s = random_source(c.ws, c.hs, rng);
    struct Window {
      std::size_t x0, x1, y0, y1;
    };
    // The whole plane, then a part that starts away from the corner. Both are checked against the
    // same full-size coordinates, so a window must be a cut-out and not a rescaled picture.
    for (const Window w : {Window{0, c.wn, 0, c.hn}, Window{1, c.wn, c.hn / 2, c.hn}}) {
      const Plane out =
          resample_plane_window(s.values, c.ws, c.hs, c.wn, c.hn, w.x0, w.x1, w.y0, w.y1);
      ASSERT_EQ(out.width, w.x1 - w.x0);
      ASSERT_EQ(out.height, w.y1 - w.y0);
      bool differs_from_box = false;
      for (std::size_t y = w.y0; y < w.y1; ++y) {
        for (std::size_t x = w.x0; x < w.x1; ++x) {
          // x and y count in the whole new plane, while the output starts at the window's corner.
          const std::size_t cell = (y - w.y0) * out.width + (x - w.x0);
          const double expected =
              c.box ? box_reference(s, c.wn, c.hn, x, y) : bilinear_reference(s, c.wn, c.hn, x, y);
          EXPECT_NEAR(out.values[cell], expected, 1e-5)
              << c.ws << "x" << c.hs << " to " << c.wn << "x" << c.hn;
          EXPECT_EQ(out.weights[cell], 1.0f);
          // The box reference is asked only when neither side grows; otherwise some new cells
          // would hold no source cell and its mean would be 0 / 0.
          if (!c.box && c.ws >= c.wn && c.hs >= c.hn) {
            differs_from_box |= std::fabs(box_reference(s, c.wn, c.hn, x, y) - expected) > 1e-3;
          }
        }
      }
      // Guards the test itself: had both formulas given the same numbers, a wrong choice of mode
      // would pass unseen. The 1e-3 margin is well above the 1e-5 allowed for rounding.
      if (!c.box && c.ws >= c.wn && c.hs >= c.hn) {
        EXPECT_TRUE(differs_from_box) << "weak case";
      }
    }
  }
}

TEST(PlaneResample, ReversedWindowIsEmpty) {
  const std::vector<float> values(16, 1.0f);
  // The columns run from 2 to 1, which must count as width 0 and not wrap around; the height of 2
  // is kept.
  const Plane out = resample_plane_window(values, 4, 4, 2, 2, 2, 1, 0, 2);
  EXPECT_EQ(out.width, 0u);
  EXPECT_EQ(out.height, 2u);
  EXPECT_TRUE(out.values.empty());
  EXPECT_TRUE(out.weights.empty());
}

TEST(PlaneResampleDeathTest, MismatchedSourceOrWindowOutsideStops) {
  const std::vector<float> values(15, 1.0f);
  EXPECT_DEATH(resample_plane_window(values, 4, 4, 2, 2, 0, 2, 0, 2), "resample source");
  const std::vector<float> square(16, 1.0f);
  // The source has its 16 values this time, so the window is what stops it: column end 3 lies
  // outside a new width of 2.
  EXPECT_DEATH(resample_plane_window(square, 4, 4, 2, 2, 0, 3, 0, 2), "resample window");
}

}  // namespace
}  // namespace zn
