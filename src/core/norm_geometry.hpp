// Positions and rectangles as fractions of a picture (0 to 1, y downward).
#pragma once

namespace zn {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct NormRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const NormRect&, const NormRect&) = default;
};

}  // namespace zn
