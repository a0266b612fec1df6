// The player's marker as the Tab map shows it, reduced to the light and dark points that
// tell it apart, drawn into a capture at a chosen pixel and turn.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/rgba_image.hpp"

namespace zn::test {

struct MarkerPoints {
  int ax, ay, bx, by;  // light point, dark point; 936-pixel-high units
};

inline constexpr std::array<MarkerPoints, 12> MARKER_POINTS{{
    {-4, -2, -8, -2},
    {4, 3, 4, 6},
    {-4, -2, -1, -2},
    {2, 0, 0, 0},
    {-5, -3, -4, -5},
    {5, 2, 8, 1},
    {-5, 0, -7, 2},
    {1, 3, -1, 0},
    {6, 4, 6, 6},
    {-2, 4, -3, 2},
    {2, -1, 5, -2},
    {-5, -1, -2, 1},
}};

inline CapturedFrame neutral_capture(std::uint32_t width, std::uint32_t height) {
  CapturedFrame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(std::size_t{width} * height * 4, 100);  // neither light nor dark
  return frame;
}

inline void put(CapturedFrame& frame, int x, int y, std::uint8_t level) {
  std::uint8_t* p = &frame.pixels[(static_cast<std::size_t>(y) * frame.width + x) * 4];
  p[0] = p[1] = p[2] = level;
}

// The marker turned by 2 pi turn / 32 at pixel (x, y); the pairs in skip are left out.
inline void draw_marker(CapturedFrame& frame, int x, int y, int turn, std::uint32_t skip = 0) {
  const float k = static_cast<float>(frame.height) / 936.0f;
  const float t = 2.0f * std::numbers::pi_v<float> * static_cast<float>(turn) / 32.0f;
  const float c = std::cos(t);
  const float s = std::sin(t);
  const auto at = [&](int px, int py, std::uint8_t level) {
    const float fx = static_cast<float>(px);
    const float fy = static_cast<float>(py);
    put(frame, x + static_cast<int>(std::round((c * fx - s * fy) * k)),
        y + static_cast<int>(std::round((s * fx + c * fy) * k)), level);
  };
  for (std::size_t i = 0; i < MARKER_POINTS.size(); ++i) {
    if (skip >> i & 1) continue;
    at(MARKER_POINTS[i].bx, MARKER_POINTS[i].by, 20);
  }
  for (std::size_t i = 0; i < MARKER_POINTS.size(); ++i) {
    if (skip >> i & 1) continue;
    at(MARKER_POINTS[i].ax, MARKER_POINTS[i].ay, 200);
  }
}

}  // namespace zn::test
