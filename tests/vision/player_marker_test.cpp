#include "vision/player_marker.hpp"

#include <gtest/gtest.h>

#include "support/marker_pattern.hpp"

namespace zn {
namespace {

using test::draw_marker;
using test::neutral_capture;

struct MarkerCase {
  const char* what;
  std::uint32_t width, height;
  int x, y, turn;
  // Bit i leaves out pair i, so (1u << 7) | (1u << 9) drops two pairs. A single gap is accepted at
  // pair 7, but not at pair 0 or 1.
  std::uint32_t skip;  // pairs left out
  bool found;
};

TEST(FindPlayerMarker, FindsTheDrawnMarkerAtItsPixel) {
  const MarkerCase cases[] = {
      {"upright", 1200, 936, 600, 400, 0, 0, true},
      {"turned", 1200, 936, 333, 777, 5, 0, true},
      {"half size", 640, 468, 100, 300, 13, 0, true},
      {"one other pair missing", 1200, 936, 600, 400, 5, 1u << 7, true},
      {"two other pairs missing", 1200, 936, 600, 400, 5, (1u << 7) | (1u << 9), false},
      {"first pair missing", 1200, 936, 600, 400, 5, 1u << 0, false},
      {"second pair missing", 1200, 936, 600, 400, 5, 1u << 1, false},
      {"in the header band", 1200, 936, 600, 60, 0, 0, false},
      {"in the bottom band", 1200, 936, 600, 880, 0, 0, false},
      {"capture too low", 400, 150, 200, 75, 0, 0, false},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedFrame frame = neutral_capture(c.width, c.height);
    draw_marker(frame, c.x, c.y, c.turn, c.skip);
    const std::optional<Point> marker = find_player_marker(frame);
    ASSERT_EQ(marker.has_value(), c.found);
    if (!marker) continue;
    // The half pixel moves to the pixel's centre: column 600 of 1200 gives 600.5 / 1200.
    EXPECT_EQ(marker->x, (static_cast<float>(c.x) + 0.5f) / static_cast<float>(c.width));
    EXPECT_EQ(marker->y, (static_cast<float>(c.y) + 0.5f) / static_cast<float>(c.height));
  }
}

TEST(FindPlayerMarker, EqualHitsMustLieTogether) {
  CapturedFrame frame = neutral_capture(1200, 936);
  draw_marker(frame, 500, 400, 5);
  // Forty columns apart and both complete: neither wins, so the answer is no marker at all.
  draw_marker(frame, 540, 400, 5);
  EXPECT_FALSE(find_player_marker(frame));

  // A weaker second marker does not compete.
  frame = neutral_capture(1200, 936);
  draw_marker(frame, 500, 400, 5);
  draw_marker(frame, 540, 400, 5, 1u << 7);
  std::optional<Point> marker = find_player_marker(frame);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->x, 500.5f / 1200.0f);

  // Equal hits close together are one marker, placed at the last of them in scan order.
  frame = neutral_capture(1200, 936);
  draw_marker(frame, 500, 400, 5);
  draw_marker(frame, 500, 415, 5);
  marker = find_player_marker(frame);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->y, 415.5f / 936.0f);
}

// Panel text is light on the panel's dark fill: a hit whose surroundings (2 to 3 times the
// search margin away) are nearly all dark lies under a panel, not on the map.
TEST(FindPlayerMarker, HitOnADarkFillIsRefused) {
  struct Case {
    const char* what;
    int dark_rows;  // rows of the fill from the top, the marker at row 400
    bool found;
  };
  const Case cases[] = {
      {"on the map", 0, true},
      {"map below half of its surroundings", 400, true},
      {"fill all round", 936, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedFrame frame = neutral_capture(1200, 936);
    for (int y = 0; y < c.dark_rows; ++y) {
      for (int x = 0; x < 1200; ++x) test::put(frame, x, y, 20);
    }
    draw_marker(frame, 600, 400, 3);
    EXPECT_EQ(find_player_marker(frame).has_value(), c.found);
  }
}

TEST(FindPlayerMarker, NarrowOrEmptyCaptures) {
  EXPECT_FALSE(find_player_marker(neutral_capture(30, 936)));
  EXPECT_FALSE(find_player_marker(neutral_capture(0, 0)));
  EXPECT_FALSE(find_player_marker(neutral_capture(1200, 936)));
}

}  // namespace
}  // namespace zn
