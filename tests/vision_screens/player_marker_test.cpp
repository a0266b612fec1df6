#include "vision/player_marker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vision_screens/development_results.hpp"

namespace zn {
namespace {

// A marker counts as right when found inside the drawn marker's disc. The limits are this
// detector's measured figures: 4 of 29 markers missed (one of them on dark terrain that the
// panel test takes for a panel), 2 of 71 screens without one given a marker on the header.
TEST(PlayerMarkerOnDevelopmentScreens, FoundWhereShownAndNowhereElse) {
  const std::vector<test::ScreenResult>& results =
      test::development_results(assetgen::ScreenKind::tabmap);
  int shown = 0, right = 0, wrong = 0, missed = 0, invented = 0;
  double worst = 0;
  std::string wrong_seeds;
  std::string invented_seeds;
  for (std::size_t seed = 0; seed < results.size(); ++seed) {
    const test::ScreenResult& r = results[seed];
    if (!r.marker_shown) {
      if (r.marker_found) {
        ++invented;
        invented_seeds += " " + std::to_string(seed);
      }
      continue;
    }
    ++shown;
    if (!r.marker_found) {
      ++missed;
      continue;
    }
    const double error =
        std::max(std::abs(static_cast<double>(r.marker_found->x - r.marker_shown->x)) * r.width,
                 std::abs(static_cast<double>(r.marker_found->y - r.marker_shown->y)) * r.height);
    worst = std::max(worst, error);
    if (error <= r.marker_tolerance_px) {
      ++right;
    } else {
      ++wrong;
      wrong_seeds += " " + std::to_string(seed);
    }
  }
  std::printf(
      "player marker: %zu Tab maps, %d show it: %d found right, %d wrong, %d missed, "
      "%d found where none is (seeds%s); largest error of a found marker %.1f px\n",
      results.size(), shown, right, wrong, missed, invented, invented_seeds.c_str(), worst);
  EXPECT_EQ(wrong_seeds, "") << "seeds with a marker in the wrong place";
  EXPECT_LE(missed, 4) << "markers shown but not found";
  EXPECT_LE(invented, 2) << "markers found on screens that show none";
}

}  // namespace
}  // namespace zn
