// Presenting on Linux, where the stand-in keeps what a layered window would show.
#include <gtest/gtest.h>

#include "platform/canvas.hpp"
#include "platform/standin/canvas_standin.hpp"

namespace zn::platform {
namespace {

// Draws one pixel in the last column of the last row, so a mix-up of width and height or a wrong
// stride would show.
TEST(CanvasStandin, PresentKeepsPositionSizeAndPixels) {
  auto canvas = create_canvas(3, 2).value();
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, 0xFF102030u, 2, 1, 1, 1).has_value());
  // Clears what an earlier presentation left, so the values below can come only from this call.
  standin_last_presentation().reset();

  ASSERT_TRUE(present_canvas(canvas, 42, -7, 9).has_value());
  const auto& shown = standin_last_presentation();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->window, 42u);
  EXPECT_EQ(shown->x, -7);
  EXPECT_EQ(shown->y, 9);
  EXPECT_EQ(shown->width, 3);
  EXPECT_EQ(shown->height, 2);
  std::vector<std::uint8_t> expected(3 * 2 * 4, 0);
  // The colour 0xFF102030 lies in memory as blue, green, red, alpha.
  const std::uint8_t bgra[] = {0x30, 0x20, 0x10, 0xFF};
  // Pixel (2, 1) in rows of three starts at byte (1 * 3 + 2) * 4 = 20, the last four of 24 bytes.
  std::copy(std::begin(bgra), std::end(bgra), expected.begin() + (1 * 3 + 2) * 4);
  EXPECT_EQ(shown->pixels, expected);
}

TEST(CanvasStandin, PresentWithoutWindowFailsAndCanvasStaysUsable) {
  auto canvas = create_canvas(4, 4).value();
  standin_last_presentation().reset();
  auto presented = present_canvas(canvas, 0, 0, 0);
  ASSERT_FALSE(presented.has_value());
  EXPECT_EQ(presented.error().code, 1400u);
  // A refused presentation records nothing.
  EXPECT_FALSE(standin_last_presentation().has_value());
  EXPECT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  EXPECT_TRUE(fill_canvas_rectangle(canvas, 0xFFFFFFFFu, 0, 0, 1, 1).has_value());
}

TEST(CanvasStandin, SingularScaleFailsAndCanvasStaysUsable) {
  auto canvas = create_canvas(4, 4).value();
  // A zero scale flattens the x axis, so the transform has no inverse and the frame is refused;
  // the next frame must work on the same canvas.
  EXPECT_FALSE(begin_canvas_frame(canvas, 0, 1, 0, 0).has_value());
  ASSERT_TRUE(begin_canvas_frame(canvas, 1, 1, 0, 0).has_value());
  ASSERT_TRUE(fill_canvas_rectangle(canvas, 0xFFFFFFFFu, 0, 0, 1, 1).has_value());
  auto pixels = canvas_pixels(canvas).value();
  // Byte 3 is the alpha of the first pixel.
  EXPECT_EQ(pixels[3], 0xFF);
}

}  // namespace
}  // namespace zn::platform
