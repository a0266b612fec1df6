#include "vision/default_minimap_rect.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zn {
namespace {

// A mid-grey capture with `left` and `right` black columns at its edges.
CapturedFrame pillar_boxed(std::uint32_t w, std::uint32_t h, std::uint32_t left,
                           std::uint32_t right) {
  CapturedFrame frame{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t v = (x < left || x >= w - right) ? 9 : 120;
      std::uint8_t* p = &frame.pixels[(std::size_t{y} * w + x) * 4];
      p[0] = p[1] = p[2] = v;
    }
  }
  return frame;
}

struct RectCase {
  const char* name;
  std::uint32_t w, h, left_bar, right_bar;
  NormRect expected;
};

TEST(DefaultMinimapRect, FollowsTheHeightAndStepsPastBlackBars) {
  const RectCase cases[] = {
      {"full hd", 1920, 1080, 0, 0, {1 - 0.291f * 1080 / 1920, 0.047f, 0.273f * 1080 / 1920, 0.2f}},
      {"five by four", 1280, 1024, 0, 0, {0.7672f, 0.047f, 0.2184f, 0.2f}},
      {"narrow: left edge held at 0.6", 700, 1000, 0, 0, {0.6f, 0.047f, 0.35f, 0.2f}},
      {"ultra wide, no bars",
       2560,
       1080,
       0,
       0,
       {1 - 0.291f * 1080 / 2560, 0.047f, 0.273f * 1080 / 2560, 0.2f}},
      // E = 400, n = 100: the scan stops at n although the bars are wider.
      {"pillar-boxed 320 each side",
       2560,
       1080,
       320,
       320,
       {1 - 0.291f * 1080 / 2560 - 200.0f / 2560, 0.047f, 0.273f * 1080 / 2560, 0.2f}},
      // Steps 0 to 4 cover columns 0 to 8; column 10 is lit and ends the scan.
      {"bars of 10 columns",
       2560,
       1080,
       10,
       10,
       {1 - 0.291f * 1080 / 2560 - 10.0f / 2560, 0.047f, 0.273f * 1080 / 2560, 0.2f}},
      {"one bar only",
       2560,
       1080,
       320,
       0,
       {1 - 0.291f * 1080 / 2560, 0.047f, 0.273f * 1080 / 2560, 0.2f}},
      {"exactly twice as wide: no scan",
       2160,
       1080,
       100,
       100,
       {1 - 0.291f * 1080 / 2160, 0.047f, 0.273f * 1080 / 2160, 0.2f}},
      {"tiny strip: clamped to 0.95 and 0.05", 4000, 100, 0, 0, {0.95f, 0.047f, 0.05f, 0.2f}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NormRect r = default_minimap_rect(pillar_boxed(c.w, c.h, c.left_bar, c.right_bar));
    EXPECT_NEAR(r.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(r.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(r.width, c.expected.width, 1e-5f);
    EXPECT_NEAR(r.height, c.expected.height, 1e-6f);
  }
}

TEST(DefaultMinimapRect, PicturesWithoutPixelsGetTheRuleAlone) {
  const NormRect empty = default_minimap_rect(CapturedFrame{});
  EXPECT_NEAR(empty.x, 0.709f, 1e-6f);
  EXPECT_FLOAT_EQ(empty.width, 0.273f);
  // Wide and zero rows high: no row to probe, no bar.
  const NormRect flat = default_minimap_rect(CapturedFrame{64, 0, {}});
  EXPECT_FLOAT_EQ(flat.x, 0.95f);
  EXPECT_FLOAT_EQ(flat.width, 0.05f);
}

}  // namespace
}  // namespace zn
