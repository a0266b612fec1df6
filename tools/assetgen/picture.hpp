// Pictures the generator works with, and the frame that places the whole map in them.
#pragma once

#include "assetgen/world_layout.hpp"

#include <cstdint>
#include <vector>

namespace zn::assetgen {

// 8-bit pixels, `channels` bytes each (1 grey, 3 RGB, 4 RGBA), row-major.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(channels)];
  }
};

// Where the whole map lies in a picture: whole-map (0, 0) at pixel position (left, top),
// (1, 1) at (left + width, top + height). A picture may show more than the map (an apron).
struct MapFrame {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;

  double to_px(double x) const { return left + x * width; }
  double to_py(double y) const { return top + y * height; }
};

// The map drawn in both styles, the same frame for both.
struct MapPictures {
  Picture map;
  Picture minimap;
  MapFrame frame;
};

// Mean of each channel over the picture area that a grid of out_w x out_h cells laid over
// `area` (whole-map units) covers; pixels are weighted by how much of them a cell covers,
// and positions outside the picture take the nearest edge pixel. `pixel_value` turns one
// pixel into N values. Result: out_w * out_h * N doubles, row-major.
template <int N, class PixelValue>
std::vector<double> area_average(const Picture& picture, const MapFrame& frame, const WorldRect& area, int out_w,
                                 int out_h, PixelValue pixel_value);

}  // namespace zn::assetgen

#include "assetgen/picture_impl.hpp"
