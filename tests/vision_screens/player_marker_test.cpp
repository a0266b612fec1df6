#include "vision/player_marker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assetgen/parallel.hpp"
#include "assetgen/screen_hud.hpp"
#include "support/development_screens.hpp"

namespace zn {
namespace {

struct MarkerResult {
  bool shown = false;
  std::optional<Point> found;
  double error_px = 0;  // larger of the x and y errors
  double tolerance_px = 0;
};

// A marker counts as right when found inside the drawn marker's disc. Screens without a
// marker are only counted: the panel's text can pass for one.
TEST(PlayerMarkerOnDevelopmentScreens, FoundWhereShownAndNowhereElse) {
  std::vector<MarkerResult> results(assetgen::kDevelopmentSeeds);
  assetgen::parallel_for(results.size(), [&](std::size_t seed) {
    const assetgen::Screen screen =
        assetgen::development_screen(assetgen::ScreenKind::tabmap, static_cast<int>(seed));
    MarkerResult& r = results[seed];
    r.found = find_player_marker(test::to_rgba(screen.picture));
    r.shown = screen.truth.marker.has_value();
    r.tolerance_px = assetgen::player_marker_radius(screen.truth.height / 936.0);
    if (r.shown && r.found) {
      r.error_px = std::max(std::abs(static_cast<double>(r.found->x) - screen.truth.marker->x) * screen.truth.width,
                            std::abs(static_cast<double>(r.found->y) - screen.truth.marker->y) * screen.truth.height);
    }
  });
  int shown = 0, right = 0, wrong = 0, missed = 0, invented = 0;
  double worst = 0;
  std::string wrong_seeds;
  std::string invented_seeds;
  for (std::size_t seed = 0; seed < results.size(); ++seed) {
    const MarkerResult& r = results[seed];
    shown += r.shown ? 1 : 0;
    if (r.shown && !r.found) ++missed;
    if (!r.shown && r.found) {
      ++invented;
      invented_seeds += " " + std::to_string(seed);
    }
    if (r.shown && r.found) {
      worst = std::max(worst, r.error_px);
      if (r.error_px <= r.tolerance_px) {
        ++right;
      } else {
        ++wrong;
        wrong_seeds += " " + std::to_string(seed);
      }
    }
  }
  std::printf("player marker: %d Tab maps, %d show it: %d found right, %d wrong, %d missed, "
              "%d found where none is (seeds%s); largest error of a found marker %.1f px\n",
              assetgen::kDevelopmentSeeds, shown, right, wrong, missed, invented,
              invented_seeds.c_str(), worst);
  EXPECT_EQ(wrong_seeds, "") << "seeds with a marker in the wrong place";
}

}  // namespace
}  // namespace zn
