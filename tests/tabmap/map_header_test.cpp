/*
 * Checks where the map header strip lies in a capture, as fractions and as whole pixels, and that
 * cropping copies exactly those pixels. The strip's size follows the capture's height and its
 * place is measured from the centre, so wide screens do not stretch it.
 */
#include "tabmap/map_header.hpp"

#include <gtest/gtest.h>

namespace zn {
namespace {

TEST(MapHeader, RectOfAFullHdCapture) {
  const NormRect rect = map_header_rect(1920, 1080);
  EXPECT_NEAR(rect.x, 0.29131f, 1e-5f);
  EXPECT_FLOAT_EQ(rect.y, 0.066f);
  EXPECT_NEAR(rect.width, 0.046125f, 1e-6f);
  EXPECT_FLOAT_EQ(rect.height, 0.069f);
}

// The strip keeps its shape whatever the aspect ratio, and never leaves the capture.
TEST(MapHeader, PixelsStayInsideEveryCapture) {
  struct Case {
    std::uint32_t width, height;
    PixelRect expected;
  };
  // Pixels are rounded down, but a capture that is not empty yields at least one: 20 x 10 gives a
  // height of 0.69, raised to 1. At 2560 x 1080 the strip moves right by (2560 - 1920) / 2 = 320
  // pixels, from 559 to 879.
  const Case cases[] = {
      {1920, 1080, {559, 71, 88, 74}},
      {1280, 720, {372, 47, 59, 49}},
      {2560, 1080, {879, 71, 88, 74}},  // ultra-wide: the strip stays by the centre
      {10000, 100, {4962, 6, 8, 6}},
      {10, 1000, {0, 66, 10, 69}},  // so tall that the strip is cut at both edges
      {20, 10, {6, 0, 1, 1}},
      {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_header_pixels(c.width, c.height), c.expected) << c.width << " x " << c.height;
  }
}

TEST(MapHeader, CropTakesTheStripsPixels) {
  CapturedFrame frame{1920, 1080, std::vector<std::uint8_t>(1920u * 1080u * 4u)};
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    for (std::uint32_t x = 0; x < frame.width; ++x) {
      std::uint8_t* p = &frame.pixels[(std::size_t{y} * frame.width + x) * 4];
      // Each pixel stores its own position. x needs two bytes: 559 is stored as 47 and 2. The
      // strip's rows, 71 to 144, fit in one.
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x >> 8);
    }
  }
  const RgbaImage strip = crop_map_header(frame);
  ASSERT_EQ(strip.width, 88u);
  ASSERT_EQ(strip.height, 74u);
  EXPECT_EQ(strip.pixels[0], 559 & 0xff);
  EXPECT_EQ(strip.pixels[1], 71);
  EXPECT_EQ(strip.pixels[2], 559 >> 8);
  const std::size_t last = strip.pixels.size() - 4;
  EXPECT_EQ(strip.pixels[last], (559 + 87) & 0xff);
  EXPECT_EQ(strip.pixels[last + 1], 71 + 73);

  EXPECT_TRUE(crop_map_header(CapturedFrame{}).pixels.empty());
}

}  // namespace
}  // namespace zn
