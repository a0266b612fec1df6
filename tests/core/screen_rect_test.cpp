/*
 * Checks the conversion from a rectangle in fractions of a picture to one in whole pixels. A table
 * pins exact results for edges, fractions of a pixel and non-finite input, and a random run then
 * tests the rule behind them over many sizes: the result lies inside the picture and covers at
 * least one pixel.
 */
#include "core/screen_rect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zn {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct RectCase {
  const char* what;
  std::uint32_t width, height;
  NormRect rect;
  PixelRect expected;
};

TEST(NormRectToPixels, Cases) {
  // Products are cut down, not rounded: 999 x 0.5 = 499.5 gives 499. The size is limited to what
  // the position leaves, so 0.9 and 0.5 of 1000 give 900 and 100, not 500.
  const RectCase cases[] = {
      {"whole picture", 1920, 1080, {0, 0, 1, 1}, {0, 0, 1920, 1080}},
      {"x at the right edge", 1920, 1080, {1.0f, 0, 0.5f, 1}, {1919, 0, 1, 1080}},
      {"y at the bottom edge", 1920, 1080, {0, 1.0f, 1, 0.3f}, {0, 1079, 1920, 1}},
      {"negative position", 800, 600, {-0.5f, -2.0f, 0.25f, 0.5f}, {0, 0, 200, 300}},
      {"NaN position", 800, 600, {kNaN, kNaN, 0.25f, 0.5f}, {0, 0, 200, 300}},
      {"size below a pixel", 800, 600, {0.5f, 0.5f, 0.001f, 0.0001f}, {400, 300, 1, 1}},
      {"zero size", 800, 600, {0.5f, 0.5f, 0, 0}, {400, 300, 1, 1}},
      {"negative size", 800, 600, {0.5f, 0.5f, -0.3f, -1}, {400, 300, 1, 1}},
      {"NaN size", 800, 600, {0.5f, 0.5f, kNaN, kNaN}, {400, 300, 1, 1}},
      {"past the far edges", 1000, 1000, {0.9f, 0.9f, 0.5f, 0.5f}, {900, 900, 100, 100}},
      {"truncation", 1001, 999, {0.25f, 0.5f, 0.5f, 0.25f}, {250, 499, 500, 249}},
      {"infinite size", 640, 480, {0.25f, 0.5f, kInf, kInf}, {160, 240, 480, 240}},
      {"infinite position", 640, 480, {kInf, -kInf, 0.1f, 0.1f}, {639, 0, 1, 48}},
      {"one pixel picture", 1, 1, {0.7f, 0.2f, 3, 3}, {0, 0, 1, 1}},
  };
  for (const RectCase& c : cases) {
    EXPECT_EQ(norm_rect_to_pixels(c.width, c.height, c.rect), c.expected) << c.what;
  }
}

void expect_inside(std::uint32_t w, std::uint32_t h, const NormRect& rect) {
  const PixelRect p = norm_rect_to_pixels(w, h, rect);
  // The position is checked first because w - p.x and h - p.y below would wrap if it lay past the
  // picture.
  ASSERT_LE(p.x, w - 1);
  ASSERT_LE(p.y, h - 1);
  ASSERT_GE(p.width, 1u);
  ASSERT_GE(p.height, 1u);
  ASSERT_LE(p.width, w - p.x);
  ASSERT_LE(p.height, h - p.y);
}

TEST(NormRectToPixels, AlwaysInsideAndNeverEmpty) {
  std::mt19937 rng(12345);
  const float specials[] = {
      kNaN,       kInf,         -kInf, 0.0f,   -0.0f,
      1.0f,       -1.0f,        1e30f, -1e30f, std::numeric_limits<float>::denorm_min(),
      0.9999999f, 4294967296.0f};
  std::uniform_real_distribution<float> wide(-3.0f, 3.0f);
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
  auto value = [&] { return pick(rng) == 0 ? specials[special(rng)] : wide(rng); };
  // 16777217 is the first whole number a float cannot hold, and 4294967295 turns into 4294967296
  // as a float, one past the 32-bit range.
  const std::uint32_t sizes[] = {1, 2, 3, 7, 640, 1080, 1920, 3840, 16777217u, 4294967295u};
  std::uniform_int_distribution<std::size_t> size_pick(0, std::size(sizes) - 1);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t w = sizes[size_pick(rng)];
    const std::uint32_t h = sizes[size_pick(rng)];
    // A fatal assertion in the helper only leaves the helper; this wrapper ends the loop at the
    // first bad rectangle.
    ASSERT_NO_FATAL_FAILURE(expect_inside(w, h, {value(), value(), value(), value()}));
  }
}

}  // namespace
}  // namespace zn
