#include "assetgen/picture.hpp"

#include <gtest/gtest.h>

namespace zn::assetgen {
namespace {

// A 4 x 2 grey picture 0 10 20 30 / 40 50 60 70, shown as the whole map.
Picture ramp() { return {4, 2, 1, {0, 10, 20, 30, 40, 50, 60, 70}}; }

std::array<double, 1> grey(const std::uint8_t* p) { return {static_cast<double>(p[0])}; }

TEST(AreaAverage, WeighsPixelsByTheShareOfThemACellCovers) {
  const MapFrame frame{0, 0, 4, 2};
  struct Case {
    WorldRect area;
    int w, h;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, 1, 1, {35.0}},
      {{0, 0, 1, 1}, 2, 1, {25.0, 45.0}},
      {{0, 0, 1, 1}, 4, 2, {0, 10, 20, 30, 40, 50, 60, 70}},
      // Cells of one and a half pixels: (0 + 0.5 x 10) / 1.5 on the top row.
      {{0, 0, 0.75, 0.5}, 2, 1, {10.0 / 3.0, 50.0 / 3.0}},
      // Beyond the picture the edge pixels repeat.
      {{-0.25, 0, 0.25, 0.5}, 1, 1, {0.0}},
      {{1.0, 0.5, 0.25, 0.5}, 1, 1, {70.0}},
  };
  for (const Case& c : cases) {
    const auto got = area_average<1>(ramp(), frame, c.area, c.w, c.h, grey);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], c.expected[i], 1e-9)
          << "area x " << c.area.x << " width " << c.area.width << " cell " << i;
    }
  }
}

TEST(AreaAverage, FollowsTheFrameOfAPictureWithAnApron) {
  // Whole map = the 2 x 1 centre of a 4 x 3 picture.
  Picture p{4, 3, 1, {9, 9, 9, 9, 9, 5, 7, 9, 9, 9, 9, 9}};
  const auto got = area_average<1>(p, MapFrame{1, 1, 2, 1}, WorldRect{0, 0, 1, 1}, 2, 1, grey);
  EXPECT_EQ(got, (std::vector<double>{5.0, 7.0}));
}

}  // namespace
}  // namespace zn::assetgen
