/*
 * Paints synthetic captures and checks how classify_screen sorts them into world map, play view
 * and other, with is_red_region also tested on its own. The helpers build on each other:
 * grey_frame gives a featureless picture, tab_map_like adds the red probe and a number of header
 * boxes, and blacken_grid darkens sample points in the middle. Many cases sit right beside a
 * limit, so a shifted threshold or a different rounding breaks them.
 */
#include "vision/screen_classification.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace zn {
namespace {

constexpr std::uint32_t W = 1920;
constexpr std::uint32_t H = 1080;

struct Colour {
  std::uint8_t r, g, b;
};

void paint(CapturedFrame& frame, std::uint32_t x, std::uint32_t y, Colour c) {
  std::uint8_t* p = &frame.pixels[(std::size_t{y} * frame.width + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = 255;
}

// Nothing is clipped: the rectangle has to lie inside the frame, or the writes run past the pixel
// storage.
void fill(CapturedFrame& frame, PixelRect r, Colour c) {
  for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
    for (std::uint32_t x = r.x; x < r.x + r.width; ++x) paint(frame, x, y, c);
  }
}

// A mid-grey picture: nothing of the Tab map and no dark middle.
CapturedFrame grey_frame(std::uint32_t w = W, std::uint32_t h = H) {
  CapturedFrame frame{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  fill(frame, {0, 0, w, h}, {100, 100, 100});
  return frame;
}

// The red probe of a 1920 x 1080 capture: columns 776 to 840, rows 24 to 55.
constexpr PixelRect RED_PROBE{776, 24, 64, 32};

// Header box k of a 1920 x 1080 capture, dark with a light stroke across its middle.
void paint_header_box(CapturedFrame& frame, int k) {
  constexpr std::array<float, 7> offsets = {-0.355f, -0.25f, -0.04f, 0.068f, 0.163f, 0.26f, 0.35f};
  // Offsets count in screen heights from the centre line: box 0 has its centre at 960 - 0.355 x
  // 1080 = 576.6, cut to column 576.
  const auto cx = static_cast<std::uint32_t>(0.5f * W + offsets[static_cast<std::size_t>(k)] * H);
  fill(frame, {cx - 31, 19, 62, 33}, {20, 18, 16});
  fill(frame, {cx - 20, 32, 40, 6}, {200, 190, 170});
}

CapturedFrame tab_map_like(int boxes, Colour probe = {200, 20, 20}) {
  CapturedFrame frame = grey_frame();
  fill(frame, RED_PROBE, probe);
  // Steps of two modulo 7 visit 0, 2, 4, 6, 1, 3, 5, so no box is painted twice and a small count
  // is spread over the header.
  for (int k = 0; k < boxes; ++k) paint_header_box(frame, k * 2 % 7);
  return frame;
}

// `count` of the 64 grid pixels black, the first ones in row order.
void blacken_grid(CapturedFrame& frame, int count) {
  // Eight rows of eight points, so a count of 53 fills six rows and five points of the seventh.
  for (std::uint32_t i = 0; i < 8 && count > 0; ++i) {
    for (std::uint32_t k = 8; k <= 22 && count > 0; k += 2, --count) {
      // Just one pixel is painted per point, so the rounding must match the classifier's.
      // Multiplying before dividing keeps the floor exact: at width 1366, k = 10 lands on 13660 /
      // 32 = 426.
      paint(frame, k * frame.width / 32, (7 + 2 * i) * frame.height / 32, {11, 11, 11});
    }
  }
}

TEST(ClassifyScreen, TooSmallIsOtherWithoutReadingPixels) {
  // No pixel storage at all: any read would fail under the sanitizers.
  EXPECT_EQ(classify_screen(CapturedFrame{399, 1080, {}}), ScreenKind::other);
  EXPECT_EQ(classify_screen(CapturedFrame{1920, 299, {}}), ScreenKind::other);
  EXPECT_EQ(classify_screen(grey_frame(400, 300)), ScreenKind::in_game);
}

TEST(ClassifyScreen, TabMapNeedsTheRedProbeAndFourHeaderBoxes) {
  struct Case {
    const char* what;
    CapturedFrame frame;
    int black_grid_pixels;
    ScreenKind expected;
  };
  // The Tab map takes precedence: a black middle does not matter with seven boxes, while with
  // three it decides between play view and other.
  Case cases[] = {
      {"red probe, 4 boxes", tab_map_like(4), 0, ScreenKind::world_map},
      {"red probe, 7 boxes, black middle", tab_map_like(7), 64, ScreenKind::world_map},
      {"red probe, 3 boxes", tab_map_like(3), 0, ScreenKind::in_game},
      {"red probe, 3 boxes, black middle", tab_map_like(3), 64, ScreenKind::other},
      {"7 boxes, no red probe", tab_map_like(7, {100, 100, 100}), 0, ScreenKind::in_game},
      {"7 boxes, probe at R = 55", tab_map_like(7, {55, 0, 0}), 0, ScreenKind::in_game},
      {"7 boxes, probe at R = 100, G = 50", tab_map_like(7, {100, 50, 0}), 0, ScreenKind::in_game},
  };
  for (Case& c : cases) {
    blacken_grid(c.frame, c.black_grid_pixels);
    EXPECT_EQ(classify_screen(c.frame), c.expected) << c.what;
  }
}

TEST(ClassifyScreen, OtherFromFiftyThreeDarkGridPixels) {
  for (const auto& [dark, expected] :
       {std::pair{52, ScreenKind::in_game}, std::pair{53, ScreenKind::other}}) {
    // Sizes that do not divide by 32 exercise the floor of the grid positions.
    for (const auto& [w, h] : {std::pair{W, H}, std::pair{1366u, 767u}}) {
      CapturedFrame frame = grey_frame(w, h);
      blacken_grid(frame, dark);
      EXPECT_EQ(classify_screen(frame), expected) << dark << " dark at " << w << " x " << h;
    }
  }
}

TEST(IsRedRegion, PixelThresholdsAndMoreThanAThird) {
  struct Case {
    const char* what;
    Colour colour;
    // Painted columns of the 3 x 5 region: one is 5 of 15 pixels, exactly a third and too few; two
    // are 10 of 15.
    std::uint32_t red_columns;  // of 3
    bool expected;
  };
  // The colours fit a rule of R above 55 with G and B each under half of R: 27 is below 56 / 2 and
  // 49 below 100 / 2, while 50 is not.
  const Case cases[] = {
      {"R = 56, G = B = 27", {56, 27, 27}, 3, true},
      {"R = 55", {55, 0, 0}, 3, false},
      {"R = 100, G = 50", {100, 50, 0}, 3, false},
      {"R = 100, B = 50", {100, 0, 50}, 3, false},
      {"R = 100, G = B = 49", {100, 49, 49}, 3, true},
      {"exactly a third", {255, 0, 0}, 1, false},
      {"two thirds", {255, 0, 0}, 2, true},
  };
  for (const Case& c : cases) {
    CapturedFrame frame = grey_frame(8, 8);
    fill(frame, {2, 2, c.red_columns, 5}, c.colour);
    EXPECT_EQ(is_red_region(frame, {2, 2, 3, 5}), c.expected) << c.what;
  }
}

TEST(IsRedRegion, IgnoresWhatLiesOutsideTheFrame) {
  CapturedFrame frame = grey_frame(8, 8);
  fill(frame, {6, 0, 2, 8}, {255, 0, 0});
  // Only the 16 pixels inside the frame count. Against all 400 of the rectangle the share would be
  // 4%, below a third.
  EXPECT_TRUE(is_red_region(frame, {6, 0, 50, 8}));
  // Nothing of this rectangle is inside the frame, and an empty region is not red.
  EXPECT_FALSE(is_red_region(frame, {8, 0, 1, 1}));
}

TEST(ScreenKindLabel, NamesEachKind) {
  EXPECT_EQ(screen_kind_label(ScreenKind::world_map), "world_map");
  EXPECT_EQ(screen_kind_label(ScreenKind::in_game), "in_game");
  EXPECT_EQ(screen_kind_label(ScreenKind::other), "other");
}

}  // namespace
}  // namespace zn
